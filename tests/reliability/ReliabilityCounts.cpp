/*
 * Keeps four process-wide counters that the reliability tests raise through the free functions
 * below, and prints them once, from a GoogleTest global environment, after the whole run.
 */
#include "ReliabilityCounts.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace kvtest::ReliabilityCounts {

namespace {

struct Tally {
    int faults = 0, crashes = 0, hostile = 0, lost = 0;
};

// The tally lives in a function-local static, so it exists before any counting function is first
// called, whatever order the translation units initialise in.
Tally &tally()
{
    static Tally t;
    return t;
}

class Report : public ::testing::Environment {
public:
    void TearDown() override
    {
        const Tally &t = tally();
        std::printf("reliability: faults injected %d, crashes simulated %d, hostile strings tried %d, "
                    "records lost %d\n",
                    t.faults, t.crashes, t.hostile, t.lost);
    }
};

// Registered during static initialisation; GoogleTest takes the Report and calls its TearDown once
// at the end, and this pointer is never read again.
[[maybe_unused]] ::testing::Environment *const g_report = ::testing::AddGlobalTestEnvironment(new Report);

} // namespace

void faultInjected(int n) { tally().faults += n; }
void crashSimulated(int n) { tally().crashes += n; }
void hostileStringTried(int n) { tally().hostile += n; }
void recordsLost(int n) { tally().lost += n; }

} // namespace kvtest::ReliabilityCounts
