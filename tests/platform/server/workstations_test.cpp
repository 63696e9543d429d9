// Two workstations on one server, each with a connection of its own: a record is written only
// where it still holds what the workstation read, so neither overwrites the other unseen.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <tuple>

#include "data/ClientDataSet.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"

using namespace kv;
using kvtest::Engine;

namespace {

// One workstation's view of waybill W1: read once, changed, saved.
struct Workstation {
    std::unique_ptr<ServerConnection> connection;
    ClientDataSet query;

    Workstation(std::unique_ptr<ServerConnection> c, const QStringList &checkFields) : connection(std::move(c))
    {
        query.setRemoteServer(connection.get());
        query.setCommandText(QStringLiteral("select * from TAB_BIG_GOODS where BILL_CODE = 'W1'"));
        query.setUpdateCheckFields(checkFields);
        query.open();
    }
    void set(const char *field, const QVariant &value)
    {
        query.edit();
        query.fieldByName(QString::fromLatin1(field))->setValue(value);
        query.post();
    }
    void remove() { query.deleteRecord(); }
    // The refusal's text, or empty when the save went through.
    QString save()
    {
        QString refusal;
        query.onReconcileError = [&](ClientDataSet &, const ServerError &e, UpdateKind) {
            refusal = e.message();
            return ReconcileAction::Skip;
        };
        query.applyUpdates(0);
        query.onReconcileError = nullptr;
        return refusal;
    }
};

// A server holding waybill W1, and workstations that read it each on a connection of its own.
struct OneRecordServer {
    std::unique_ptr<kvtest::TestServer> server;

    void prepare(Engine engine)
    {
        server = std::make_unique<kvtest::TestServer>(engine, kvtest::Workstations::Several);
        server->installSchema();
        server->connection().execute(QStringLiteral(
            "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, "
            "BIG_GOODS_FEE, REMARK) values ('W1', '2024-05-18 09:00:00', 10, 1, '上海浦东网点', '北京朝阳网点', 40, null)"));
    }
    std::unique_ptr<Workstation> workstation(const QStringList &checkFields = {})
    {
        return std::make_unique<Workstation>(server->openAnother(), checkFields);
    }
    QVariant onServer(const char *field)
    {
        const auto rows = server->connection()
                              .open(QStringLiteral("select %1 from TAB_BIG_GOODS where BILL_CODE = 'W1'").arg(QLatin1String(field)))
                              .rows;
        return rows.isEmpty() ? QVariant() : rows[0][0];
    }
};

struct TwoWorkstations : OneRecordServer, ::testing::TestWithParam<Engine> {
    void SetUp() override
    {
        KV_REQUIRE_ENGINE(GetParam());
        prepare(GetParam());
    }
};

const QStringList kPricedFrom{QStringLiteral("WEIGHT"), QStringLiteral("PIECE_NUMBER"), QStringLiteral("SEND_SITE"),
                              QStringLiteral("DISPATCH_SITE")};

struct ConflictCase {
    const char *name;
    std::function<void(Workstation &)> first;  // saved first
    std::function<void(Workstation &)> second; // read before the first saved; saved after it
    const char *refusal;                       // what the second hears; nullptr: it saves too
};

} // namespace

namespace {

const ConflictCase kConflictCases[] = {
    {"edit/edit of the same field", [](Workstation &w) { w.set("REMARK", QStringLiteral("甲的备注")); },
     [](Workstation &w) { w.set("REMARK", QStringLiteral("乙的备注")); }, "单号 W1 的记录已被其他用户修改"},
    {"edit/edit of different fee inputs", [](Workstation &w) { w.set("WEIGHT", 20.0); },
     [](Workstation &w) { w.set("DISPATCH_SITE", QStringLiteral("杭州西湖网点")); }, "单号 W1 的记录已被其他用户修改"},
    {"edit/delete", [](Workstation &w) { w.set("WEIGHT", 20.0); }, [](Workstation &w) { w.remove(); },
     "单号 W1 的记录已被其他用户修改"},
    {"delete/edit", [](Workstation &w) { w.remove(); }, [](Workstation &w) { w.set("REMARK", QStringLiteral("乙")); },
     "单号 W1 的记录已被其他用户删除"},
    {"edits of fields nobody priced from", [](Workstation &w) { w.set("REMARK", QStringLiteral("甲")); },
     [](Workstation &w) { w.set("PIECE_NUMBER", 3); }, nullptr},
};

struct StaleSave : OneRecordServer, ::testing::TestWithParam<std::tuple<Engine, int>> {
    const ConflictCase &conflict() const { return kConflictCases[std::get<1>(GetParam())]; }
    void SetUp() override
    {
        KV_REQUIRE_ENGINE(std::get<0>(GetParam()));
        prepare(std::get<0>(GetParam()));
    }
};

} // namespace

TEST_P(StaleSave, TheSecondSaveOfAStaleRecordIsRefusedWholeAndTheFirstStands)
{
    const ConflictCase &c = conflict();
    auto a = workstation(kPricedFrom), b = workstation(kPricedFrom);
    c.first(*a);
    c.second(*b);
    ASSERT_EQ(a->save(), QString());
    const QVariant weightBefore = onServer("WEIGHT"), remarkBefore = onServer("REMARK");
    const QString refusal = b->save();
    if (!c.refusal) {
        EXPECT_EQ(refusal, QString());
        EXPECT_EQ(onServer("REMARK").toString(), QStringLiteral("甲")); // not overwritten by the stale read
        EXPECT_EQ(onServer("PIECE_NUMBER").toInt(), 3);
        return;
    }
    EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("请重新查询后再保存！")));
    // Nothing of the second save reached the server, and its change waits in its window.
    EXPECT_EQ(onServer("WEIGHT"), weightBefore);
    EXPECT_EQ(onServer("REMARK"), remarkBefore);
    EXPECT_EQ(b->query.changeCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EnginesAndCases, StaleSave,
    ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                       ::testing::Range(0, int(std::size(kConflictCases)))),
    [](const ::testing::TestParamInfo<std::tuple<Engine, int>> &info) {
        std::string name = std::string(kvtest::engineName(std::get<0>(info.param))) + "_";
        for (const char *p = kConflictCases[std::get<1>(info.param)].name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_P(TwoWorkstations, AWorkstationSavesTheSameRecordAgainAfterItsOwnSave)
{
    auto a = workstation(kPricedFrom);
    a->set("REMARK", QStringLiteral("第一次"));
    a->set("WEIGHT", 12.345678901234);
    ASSERT_EQ(a->save(), QString());
    // What it wrote is what it read now: no conflict with itself.
    a->set("REMARK", QStringLiteral("第二次"));
    a->set("WEIGHT", 33.3);
    ASSERT_EQ(a->save(), QString());
    a->set("REMARK", QStringLiteral("第三次"));
    ASSERT_EQ(a->save(), QString());
    EXPECT_EQ(onServer("REMARK").toString(), QStringLiteral("第三次"));
    EXPECT_DOUBLE_EQ(onServer("WEIGHT").toDouble(), 33.3);
}

// Empty text is kept as no value, as the server keeps no empty text; what the workstation then
// holds (empty) and what the server holds (null) are the same to the next save.
TEST_P(TwoWorkstations, EmptyTextIsSavedAsNoValueAndTheNextSaveSeesNoConflict)
{
    auto a = workstation(kPricedFrom);
    a->set("REMARK", QStringLiteral("有备注"));
    ASSERT_EQ(a->save(), QString());
    a->set("REMARK", QString());
    ASSERT_EQ(a->save(), QString());
    EXPECT_TRUE(onServer("REMARK").isNull());
    a->set("REMARK", QStringLiteral("又有备注"));
    EXPECT_EQ(a->save(), QString());
    EXPECT_EQ(onServer("REMARK").toString(), QStringLiteral("又有备注"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoWorkstations, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         kvtest::EngineParamName());
