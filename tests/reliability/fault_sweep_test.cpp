// Every save path, broken at each of its server calls in turn: after the fault the store and the
// server together hold every record exactly once, the server holds no half of a save, and the
// next attempt completes.

#include <gtest/gtest.h>

#include "SavePaths.h"
#include "ReliabilityCounts.h"
#include "support/QtPrinters.h"

using namespace kvtest;

namespace {

// One sweep parameter. The path is an index into savePaths() rather than a copy, so the case name
// can be read from the row at naming time.
struct SweepCase {
    int path;
    ServerFault fault;
    Engine engine;
};

// Gives the fault part of test names and traces; "?" appears only for a value outside the four
// listed.
const char *faultName(ServerFault f)
{
    switch (f) {
    case ServerFault::Fail:
        return "Fail";
    case ServerFault::Refuse:
        return "Refuse";
    case ServerFault::Drop:
        return "Drop";
    case ServerFault::LoseReply:
        return "LoseReply";
    }
    return "?";
}

// The full cross product of path, fault and engine; with P rows and E engines there are P*4*E
// cases, e.g. 2 rows and 2 engines make 16.
std::vector<SweepCase> sweepCases()
{
    std::vector<SweepCase> out;
    for (int p = 0; p < savePaths().size(); ++p)
        for (ServerFault f : {ServerFault::Fail, ServerFault::Refuse, ServerFault::Drop, ServerFault::LoseReply})
            for (Engine e : reliabilityEngines())
                out.push_back({p, f, e});
    return out;
}

// Names look like Path_Fault_Engine; gtest needs them unique and made of letters, digits and
// underscores, so every path name and engine name must be too.
std::string caseName(const ::testing::TestParamInfo<SweepCase> &info)
{
    return std::string(savePaths()[info.param.path].name) + "_" + faultName(info.param.fault) + "_" +
           engineName(info.param.engine);
}

// How many server calls a fault-free save makes, and that it completes.
int measureCalls(const SavePath &path, Engine engine)
{
    // A scenario of its own, never faulted; its call count sets how many calls the sweep breaks,
    // and its problems check that the path completes when nothing goes wrong.
    auto dry = path.make(engine);
    dry->server().countCalls();
    dry->attempt();
    const QStringList problems = dry->problems(Expect::Complete);
    EXPECT_TRUE(problems.isEmpty()) << "fault-free run: " << problems.join(QLatin1Char('\n')).toStdString();
    return dry->server().calls;
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

} // namespace

TEST_P(FaultSweep, EveryCallBrokenInTurnLosesNothingAndTheNextAttemptCompletes)
{
    const SavePath &path = savePaths()[GetParam().path];
    const ServerFault fault = GetParam().fault;
    const int total = measureCalls(path, GetParam().engine);
    // A path making three calls or fewer would leave the sweep next to nothing to break, so it is
    // rejected outright.
    ASSERT_GT(total, 3) << "the save makes too few calls to be a save";

    // Calls are numbered from 1, matching arm(); each k gets a fresh scenario so no earlier fault
    // leaks into the next.
    for (int k = 1; k <= total; ++k) {
        auto s = path.make(GetParam().engine);
        s->server().arm(k, fault);
        s->attempt();
        // An empty name means the attempt stopped before reaching call k, so that case would test
        // nothing.
        const QString at = s->server().faultedCall();
        ASSERT_FALSE(at.isEmpty()) << "call " << k << " of " << total << " was never made";
        ReliabilityCounts::faultInjected();
        SCOPED_TRACE(QStringLiteral("%1 at call %2 of %3: %4").arg(QString::fromLatin1(faultName(fault))).arg(k).arg(total).arg(at).toStdString());

        // A commit that landed although the client heard nothing has tests of its own.
        if (fault == ServerFault::LoseReply && at == QLatin1String("commit"))
            continue;
        // Right after the fault, store and server together must hold each record once, with no
        // half-written save.
        QStringList problems = s->problems(Expect::Consistent);
        EXPECT_TRUE(problems.isEmpty()) << "after the fault:\n" << problems.join(QLatin1Char('\n')).toStdString()
                                        << "\nshown: " << s->shown().join(QLatin1String(" | ")).toStdString();

        // Reconnects and retries on the same scenario, so the second attempt starts from whatever
        // the fault left behind.
        s->server().reconnect();
        s->attempt();
        problems = s->problems(Expect::Complete);
        EXPECT_TRUE(problems.isEmpty()) << "the next attempt:\n" << problems.join(QLatin1Char('\n')).toStdString()
                                        << "\nshown: " << s->shown().join(QLatin1String(" | ")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SavePaths, FaultSweep, ::testing::ValuesIn(sweepCases()), caseName);

// --- a commit the server kept while its answer was lost

namespace {

struct PathCase {
    int path;
    Engine engine;
};

// Each save path on each engine; unlike the sweep, the fault here is always a lost reply to the
// commit.
std::vector<PathCase> pathCases()
{
    std::vector<PathCase> out;
    for (int p = 0; p < savePaths().size(); ++p)
        for (Engine e : reliabilityEngines())
            out.push_back({p, e});
    return out;
}

std::string pathCaseName(const ::testing::TestParamInfo<PathCase> &info)
{
    return std::string(savePaths()[info.param.path].name) + "_" + engineName(info.param.engine);
}

class LostCommitReply : public ::testing::TestWithParam<PathCase> {};

} // namespace

TEST_P(LostCommitReply, TheNextAttemptNeitherDoublesNorLosesTheSave)
{
    const SavePath &path = savePaths()[GetParam().path];
    auto dry = path.make(GetParam().engine);
    dry->server().countCalls();
    dry->attempt();
    // lastIndexOf gives a 0-based index or -1; adding 1 makes the 1-based call number arm() uses,
    // e.g. a log of four calls ending in commit gives 4, and a missing commit gives 0, which the
    // next check rejects. The last commit is taken, so a path with several commits loses the reply
    // of its final one.
    const int commitAt = int(dry->server().callLog.lastIndexOf(QStringLiteral("commit"))) + 1;
    ASSERT_GT(commitAt, 0) << "the save never commits";
    // The measuring scenario and its host are released before the real one is built.
    dry.reset();

    auto s = path.make(GetParam().engine);
    s->server().arm(commitAt, ServerFault::LoseReply);
    s->attempt();
    // Confirms the lost reply struck the commit and not a call the fresh run made in another
    // order.
    ASSERT_EQ(s->server().faultedCall(), QStringLiteral("commit"));
    ReliabilityCounts::faultInjected();
    QStringList problems = s->problems(Expect::CommittedUnheard);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    // The reconnect comes before the skip check, so even a skipped case ends with a working
    // connection.
    s->server().reconnect();
    if (path.lostCommit == LostCommit::Recovers && path.needsSafeReupload && !kSafeReuploadMerged)
        GTEST_SKIP() << "needs the safe re-upload: the next upload must count the records the server already "
                        "holds exactly as staged as saved and clear them from the store";
    s->attempt();
    // Recovers paths must end fully saved; the other kind must leave the server as the first
    // attempt did and say why the retry was refused.
    if (path.lostCommit == LostCommit::Recovers) {
        problems = s->problems(Expect::Complete);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString()
                                        << "\nshown: " << s->shown().join(QLatin1String(" | ")).toStdString();
    } else {
        // The save is on the server already; the retry must be refused as a whole, say why, and
        // leave the server as the first attempt left it.
        problems = s->problems(Expect::CommittedUnheard);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        // Any non-blank text from the retry counts as saying why.
        EXPECT_FALSE(s->shown().join(QString()).trimmed().isEmpty()) << "the refusal says nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(SavePaths, LostCommitReply, ::testing::ValuesIn(pathCases()), pathCaseName);
