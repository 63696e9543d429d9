#pragma once

// The wall and processor time of each upload phase, taken from the upload steps' progress
// reports, and their print-out beside a scenario's reference.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <vector>

namespace kvbench {

struct PhaseClock {
    static constexpr int kPhases = 5;
    double seconds[kPhases] = {};
    double cpuSeconds[kPhases] = {};
    long faults[kPhases] = {}; // fresh pages the phase touched (minor page faults)
    long faultsStart = 0;
    QElapsedTimer clock;
    double cpuStart = 0;
    int current = -1;
    // Called when a phase ends, before the next one begins.
    std::function<void(int phase)> onPhaseEnd;

    static long faultsNow()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_minflt;
    }
    static double cpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    void enter(int phase)
    {
        if (phase == current)
            return;
        stop();
        current = phase;
        clock.start();
        cpuStart = cpuNow();
        faultsStart = faultsNow();
    }
    void stop()
    {
        if (current >= 0) {
            seconds[current] += double(clock.nsecsElapsed()) / 1e9;
            cpuSeconds[current] += cpuNow() - cpuStart;
            faults[current] += faultsNow() - faultsStart;
            if (onPhaseEnd)
                onPhaseEnd(current);
        }
        current = -1;
    }
    double total() const
    {
        double t = 0;
        for (double s : seconds)
            t += s;
        return t;
    }
};

inline const char *const kPhaseNames[PhaseClock::kPhases] = {"recheck", "first_scans", "copy", "apply", "clean_up"};

// The median of the runs' totals: the time of the work the phases cover.
inline double medianTotal(std::vector<PhaseClock> runs)
{
    std::sort(runs.begin(), runs.end(), [](const PhaseClock &a, const PhaseClock &b) { return a.total() < b.total(); });
    return runs[runs.size() / 2].total();
}

// Prints the phases of the run whose total is the median, beside the reference: wall time, and
// in brackets the process's processor time (on a shared machine the wall time also holds the
// waits for a processor) and the fresh pages it touched (each costs the kernel a page fault).
inline void printPhases(const char *scenario, std::vector<PhaseClock> runs, double reference, double referenceCpu)
{
    std::sort(runs.begin(), runs.end(), [](const PhaseClock &a, const PhaseClock &b) { return a.total() < b.total(); });
    const PhaseClock &median = runs[runs.size() / 2];
    std::printf("phases %s", scenario);
    for (int p = 0; p < PhaseClock::kPhases; ++p)
        std::printf(" %s=%.0fms(%.0f,%ldpf)", kPhaseNames[p], median.seconds[p] * 1000, median.cpuSeconds[p] * 1000,
                    median.faults[p]);
    std::printf(" total=%.0fms reference=%.0fms(%.0f)\n", median.total() * 1000, reference * 1000, referenceCpu * 1000);
    std::fflush(stdout);
}

} // namespace kvbench
