// korvane-scenarios [NAME...]: runs the named scenarios (all when none is named) and prints one
// line "ratio NAME VALUE" per scenario, VALUE being our time over the reference time, or
// "skipped NAME: reason" for a scenario that cannot run here (it needs a server that is not
// configured).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "Scenario.h"
#include "server/PgServer.h"
#include "util/Error.h"

namespace kvbench {

// A function-local static is built on first use, so registrations made from other files' static
// initializers find it ready whatever the initialization order.
std::vector<Scenario> &scenarios()
{
    static std::vector<Scenario> all;
    return all;
}

// Only fn is timed, with setup run before each clock. The result is the middle time after sorting;
// with 4 runs it is index 2, the upper of the two middle values.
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
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    return double(u.ru_maxrss) / 1024.0;
}

// For a line such as "VmRSS:   1200 kB" it returns 1200 * 1024 bytes. It returns -1 if the file
// cannot be read or no line starts with key.
qint64 statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

void resetPeakRss()
{
    // On Linux, writing 5 resets the process's peak resident size, so a later VmHWM reading covers
    // only what follows.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Estimates a text's bytes as a header plus 8 plus UTF-16 units with a terminator; a 4-character
// text gives sizeof(QArrayData) + 8 + 10. A null string counts 0.
qint64 textBytes(const QString &s) { return s.isNull() ? 0 : qint64(sizeof(QArrayData)) + 8 + (s.size() + 1) * 2; }

QString postgresOrSkip(const char *scenario)
{
    const QString connection = qEnvironmentVariable("KV_PG_TEST").trimmed();
    if (connection.isEmpty())
        throw Skipped{QStringLiteral("no PostgreSQL server configured (KV_PG_TEST is not set; "
                                     "eval \"$(scripts/pg-test-server start)\" starts a test server)")};
    try {
        // The probe connection only tests that the server can be reached; a failure skips the
        // scenario unless KV_PG_REQUIRED is 1, which makes it fatal.
        kv::PgServer probe(connection);
    } catch (const kv::Error &e) {
        if (qEnvironmentVariable("KV_PG_REQUIRED") == QLatin1String("1"))
            qFatal("%s: %s", scenario, qPrintable(e.message()));
        throw Skipped{e.message()};
    }
    return connection;
}

} // namespace kvbench

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the grids can be shown without a display, while
    // keeping any platform already set.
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
            // Flushing after each line shows every result as its scenario ends.
            std::fflush(stdout);
            continue;
        }
        std::printf("ratio %s %.3f\n", qPrintable(s.name), ratio);
        std::fflush(stdout);
    }
    // No scenario ran, because none matched the names given or none is registered; exit code 2
    // tells this apart from success.
    if (ran == 0) {
        std::fprintf(stderr, "no scenario named %s; known:", qPrintable(wanted.join(' ')));
        for (const auto &s : kvbench::scenarios())
            std::fprintf(stderr, " %s", qPrintable(s.name));
        std::fprintf(stderr, "\n");
        return 2;
    }
    return 0;
}
