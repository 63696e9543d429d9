#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace kvbench {

// A whole-scenario run: returns our time over the reference time measured in the same run.
struct Scenario {
    QString name;
    std::function<double()> run;
};

std::vector<Scenario> &scenarios();

// Thrown by a scenario that cannot run on this machine (a server it needs is not configured):
// the runner prints "skipped NAME: reason" in place of a ratio, and the run does not fail.
struct Skipped {
    QString reason;
};

struct RegisterScenario {
    RegisterScenario(const QString &name, std::function<double()> run)
    {
        scenarios().push_back({name, std::move(run)});
    }
};

// Median wall time in seconds of `runs` calls of fn (each preceded by setup, not timed).
double medianSeconds(int runs, const std::function<void()> &setup, const std::function<void()> &fn);

// Peak resident set size of this process, in MiB.
double peakRssMiB();

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; -1 when it cannot be read.
qint64 statusBytes(const char *key);
// Starts the peak (VmHWM) afresh from the present size.
void resetPeakRss();
// The bytes a text takes in memory: its header and its characters.
qint64 textBytes(const QString &s);

// The PostgreSQL server KV_PG_TEST names, reachable: its connection string. Throws Skipped when
// none is configured or it cannot be reached, or stops the process when KV_PG_REQUIRED=1 says
// it must be there.
QString postgresOrSkip(const char *scenario);

} // namespace kvbench
