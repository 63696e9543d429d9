#pragma once

// Tallies of what the reliability tests did to the system, printed when the binary ends, so a
// run tells how many faults, crashes and hostile inputs the system went through.
namespace kvtest::ReliabilityCounts {

void faultInjected(int n = 1);
void crashSimulated(int n = 1);
void hostileStringTried(int n = 1);
void recordsLost(int n);

} // namespace kvtest::ReliabilityCounts
