// korvane-scenarios [NAME...]: runs the named scenarios (all when none is named) and prints one
// line "ratio NAME VALUE" per scenario, VALUE being our time over the reference time, or
// "skipped NAME: reason" for a scenario that cannot run here (it needs a server that is not
// configured).
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "Scenario.h"

namespace kvbench {

std::vector<Scenario> &scenarios()
{
    static std::vector<Scenario> all;
    return all;
}

double medianSeconds(int runs, const std::function<void()> &setup, const std::function<void()> &fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double peakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

} // namespace kvbench

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList wanted = app.arguments().mid(1);
    int ran = 0;
    for (const auto &s : kvbench::scenarios()) {
        if (!wanted.isEmpty() && !wanted.contains(s.name))
            continue;
        ++ran;
        double ratio = 0;
        try {
            ratio = s.run();
        } catch (const kvbench::Skipped &skipped) {
            std::printf("skipped %s: %s\n", qPrintable(s.name), qPrintable(skipped.reason));
            std::fflush(stdout);
            continue;
        }
        std::printf("ratio %s %.3f\n", qPrintable(s.name), ratio);
        std::fflush(stdout);
    }
    if (ran == 0) {
        std::fprintf(stderr, "no scenario named %s; known:", qPrintable(wanted.join(' ')));
        for (const auto &s : kvbench::scenarios())
            std::fprintf(stderr, " %s", qPrintable(s.name));
        std::fprintf(stderr, "\n");
        return 2;
    }
    return 0;
}
