#pragma once

// Sorting the shared grid over 200,000 big-goods rows by two marked columns (a click on the
// dispatch site's title, then Ctrl+click on the weight's: both ascending), against std::stable_sort
// of the same two keys in the same run. Returns our time over the reference time; needs a
// QApplication; prints nothing.
double scenarioGridSort200k();
