// Two center clerks on one server, each with a connection of their own. The clerk at the window
// works through its controls; the other workstation saves through the same save the windows
// use. Whoever saves second over a record the first changed or deleted is refused as a whole,
// keeps their edits, and is told which waybill to query again.
#include "CenterFixture.h"
#include "center/CenterSave.h"
#include "center/CenterSql.h"

using namespace kvtest;
using kv::Dialogs;

namespace {

const QString kW1 = QStringLiteral("690000000001");
const QString kW2 = QStringLiteral("690000000002");

QString twoRecords(bool signedFor)
{
    QString sql;
    for (const QString &code : {kW1, kW2}) {
        Record r;
        r.code = code;
        sql += r.insertSql();
        if (signedFor)
            sql += signSql(code, QStringLiteral("北京朝阳网点"));
    }
    return sql;
}

// The other workstation: its own connection, its own read of one waybill, the windows' save.
struct OtherWorkstation {
    std::unique_ptr<kv::ServerConnection> connection;
    kv::ClientDataSet query, log;

    OtherWorkstation(TestHost &host, const QString &code) : connection(host.testServer().openAnother())
    {
        query.setRemoteServer(connection.get());
        query.setCommandText(QStringLiteral("select * from TAB_BIG_GOODS where BILL_CODE = '%1'").arg(code));
        query.setUpdateCheckFields(kv::centerSaveCheckFields());
        query.open();
        log.setObjectName(QStringLiteral("otherLog"));
    }
    void set(const char *field, const QVariant &value)
    {
        query.edit();
        query.fieldByName(QString::fromLatin1(field))->setValue(value);
        query.post();
    }
    bool save() { return kv::saveCenterChanges(query, log, QStringLiteral("中心大货编辑")); }
};

} // namespace

class CenterWorkstationsTest : public CenterTest {
protected:
    CenterWorkstationsTest() { workstations = Workstations::Several; }

    kv::ClientDataSet *cds = nullptr;
    QWidget *saveButton = nullptr;

    // The window's clerk presses 保存; returns the one message shown.
    QString saveAtWindow()
    {
        host->dialogs->clear();
        QMetaObject::invokeMethod(saveButton, "click");
        EXPECT_EQ(host->dialogs->messages.size(), 1);
        return host->dialogs->messages.isEmpty() ? QString() : host->dialogs->last().text;
    }
    QVariant onServer(const QString &code, const char *field)
    {
        return serverValue(QStringLiteral("select %1 from TAB_BIG_GOODS where BILL_CODE = '%2'").arg(QLatin1String(field), code));
    }
    void openEdit()
    {
        auto *w = open<kv::Tfrm_CenterEdit>("frm_CenterEdit", twoRecords(false));
        ASSERT_TRUE(w);
        cds = w->cdsQuery;
        saveButton = w->Button2;
        queryDates(w);
        ASSERT_EQ(cds->recordCount(), 2);
    }
};

TEST_F(CenterWorkstationsTest, EditsOverAStaleRecordAreRefusedWholeNamingTheWaybill)
{
    const struct {
        const char *name;
        std::function<void(OtherWorkstation &)> other; // saved first
        std::function<void(kv::Tfrm_CenterEdit *)> window; // read before the other saved
        const char *message;
    } cases[] = {
        {"both change the remark", [](OtherWorkstation &o) { o.set("REMARK", QStringLiteral("乙：放前台")); },
         [this](kv::Tfrm_CenterEdit *w) { typeInCell(w->DataView1, "REMARK", QStringLiteral("甲：放门卫")); },
         "详细：单号 690000000001 的记录已被其他用户修改，请重新查询后再保存！"},
        // The other clerk's weight repriced the record; the window priced the new site with
        // the old weight: saving it would store fees for neither.
        {"weight there, dispatch site here", [](OtherWorkstation &o) { o.set("WEIGHT", 80.0); },
         [this](kv::Tfrm_CenterEdit *w) { typeInCell(w->DataView1, "DISPATCH_SITE", QStringLiteral("杭州西湖网点")); },
         "详细：单号 690000000001 的记录已被其他用户修改，请重新查询后再保存！"},
        {"deleted there, edited here", [](OtherWorkstation &o) { o.query.deleteRecord(); },
         [this](kv::Tfrm_CenterEdit *w) { typeInCell(w->DataView1, "REMARK", QStringLiteral("甲：放门卫")); },
         "详细：单号 690000000001 的记录已被其他用户删除，请重新查询后再保存！"},
        {"edited there, deleted here", [](OtherWorkstation &o) { o.set("WEIGHT", 80.0); },
         [this](kv::Tfrm_CenterEdit *w) {
             host->dialogs->answers.enqueue(Dialogs::Ok); // confirms the deletion
             QTest::keyClick(w->DataView1->DataViewGrid, Qt::Key_Delete, Qt::ControlModifier);
         },
         "详细：单号 690000000001 的记录已被其他用户修改，请重新查询后再保存！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        openEdit();
        auto *w = qobject_cast<kv::Tfrm_CenterEdit *>(window);
        OtherWorkstation other(*host, kW1);
        RecordingPriceService::result() = 60;
        c.other(other);
        ASSERT_TRUE(other.save());
        const QVariant weight = onServer(kW1, "WEIGHT"), site = onServer(kW1, "DISPATCH_SITE"),
                       remark = onServer(kW1, "REMARK"), fee = onServer(kW1, "BIG_GOODS_FEE");

        // The window's clerk also changes the other record, which nobody touched.
        ASSERT_TRUE(at(cds, kW2));
        typeInCell(w->DataView1, "REMARK", QStringLiteral("甲：第二条"));
        ASSERT_TRUE(at(cds, kW1));
        c.window(w);

        EXPECT_EQ(saveAtWindow(), QString::fromUtf8(c.message));
        EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Warning);
        // Nothing of the window's save is on the server; its edits wait in the grid.
        EXPECT_EQ(onServer(kW1, "WEIGHT"), weight);
        EXPECT_EQ(onServer(kW1, "DISPATCH_SITE"), site);
        EXPECT_EQ(onServer(kW1, "REMARK"), remark);
        EXPECT_EQ(onServer(kW1, "BIG_GOODS_FEE"), fee);
        EXPECT_TRUE(onServer(kW2, "REMARK").toString().isEmpty());
        EXPECT_EQ(serverValue(QStringLiteral("select count(*) from tab_modify")).toInt(),
                  QString::fromUtf8(c.name).startsWith(QLatin1String("deleted")) ? 1 : 0); // the other's own log row
        EXPECT_EQ(cds->changeCount(), 2);
    }
}

TEST_F(CenterWorkstationsTest, SavesOfDifferentRecordsBothLandAndAClerkSavesTheSameRecordTwice)
{
    openEdit();
    auto *w = qobject_cast<kv::Tfrm_CenterEdit *>(window);
    OtherWorkstation other(*host, kW2);
    RecordingPriceService::result() = 60;
    other.set("WEIGHT", 80.0);
    ASSERT_TRUE(other.save());

    ASSERT_TRUE(at(cds, kW1));
    typeInCell(w->DataView1, "WEIGHT", QStringLiteral("75"));
    EXPECT_EQ(saveAtWindow(), QStringLiteral("详细：数据保存成功！"));
    // Again over what this window itself saved: no conflict with itself.
    ASSERT_TRUE(at(cds, kW1));
    typeInCell(w->DataView1, "REMARK", QStringLiteral("第二次"));
    EXPECT_EQ(saveAtWindow(), QStringLiteral("详细：数据保存成功！"));

    EXPECT_DOUBLE_EQ(onServer(kW1, "WEIGHT").toDouble(), 75);
    EXPECT_EQ(onServer(kW1, "REMARK").toString(), QStringLiteral("第二次"));
    EXPECT_DOUBLE_EQ(onServer(kW2, "WEIGHT").toDouble(), 80);
}

TEST_F(CenterWorkstationsTest, ABatchPostingOverARecordEditedMeanwhileIsRefusedWhole)
{
    auto *w = open<kv::Tfrm_CenterRecord>("frm_CenterRecord", twoRecords(true));
    ASSERT_TRUE(w);
    cds = w->cdsQuery;
    saveButton = w->Button2;
    queryDates(w);
    ASSERT_EQ(cds->recordCount(), 2);

    OtherWorkstation editor(*host, kW2);
    RecordingPriceService::result() = 50;
    QMetaObject::invokeMethod(w->Button3, "click"); // the batch posts both records in the grid
    ASSERT_EQ(host->dialogs->last().text, QStringLiteral("详细：批量录帐完毕，录帐2条，未录帐0条！"));
    editor.set("PIECE_NUMBER", 4); // the other clerk corrects the pieces the posting deducted
    ASSERT_TRUE(editor.save());

    EXPECT_EQ(saveAtWindow(), QStringLiteral("详细：单号 690000000002 的记录已被其他用户修改，请重新查询后再保存！"));
    for (const QString &code : {kW1, kW2}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_TRUE(onServer(code, "BL_RECORD_AUDITOR").isNull());
        EXPECT_DOUBLE_EQ(onServer(code, "BIG_GOODS_FEE").toDouble(), 40);
    }
    EXPECT_EQ(onServer(kW2, "PIECE_NUMBER").toInt(), 4);
    EXPECT_EQ(cds->changeCount(), 2);
}
