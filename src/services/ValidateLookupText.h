#pragma once

class QObject;

namespace kv {

// The exit check of the editable site boxes: when the focus leaves a lookup box, a text that
// names a listed row — by the box's index field (the site code), its key field or its list
// field (the site name), exact and case-sensitive, in that order — becomes that row's key value
// (the site's name); any other text empties the box and the focus goes back to it. A box bound
// to a record that is not being edited is left alone, and so is an empty box. Shows nothing and
// raises nothing; anything but a DBLookupComboBox is ignored.
void ValidateLookupText(QObject *box);

} // namespace kv
