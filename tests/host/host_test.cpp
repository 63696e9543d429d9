/*
 * Tests host pieces that sit outside the modules. They cover CSV export of a table view, the
 * settings file and command line, and tariff pricing with its GBK calling forms. They also cover
 * the generated demo database and the main window, which publishes login values and site datasets
 * and tracks module windows. Several tests share one demo server from kvtest::demoServer and one
 * process-wide PriceService from tariffService, reading that state rather than rebuilding it.
 * Module-facing checks take list addresses from window properties and cast them back, so they see
 * the lists exactly as published.
 */
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CsvExport.h"
#include "DemoData.h"
#include "HostMainWindow.h"
#include "HostSettings.h"
#include "PriceService.h"
#include "ServerSetup.h"
#include "data/DataSet.h"
#include "server/SqliteServer.h"
#include "util/Gbk.h"

#include "DemoHostFixture.h"

using namespace kv;

namespace {

// Reads a file as UTF-8. A failed open is recorded as a failure, and the text returned is then
// empty.
QString fileText(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on even
// without the file.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Returns the first column of the first row as an integer. A query with no rows gives -1, which
// stays distinct from a count of 0.
qlonglong scalar(ServerConnection &server, const QString &sql)
{
    const ResultSet r = server.open(sql);
    return r.rows.isEmpty() ? -1 : r.rows.first().value(0).toLongLong();
}

using kvtest::demoServer;

} // namespace

// --- CSV export

TEST(CsvExport, VisibleColumnsInDisplayOrderWithBomAndQuoting)
{
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({QStringLiteral("单号"), QStringLiteral("网点"), QStringLiteral("重量"),
                                     QStringLiteral("备注")});
    // The row values hold a comma, double quotes and a newline, the three cases that CSV quoting
    // must handle.
    model.appendRow({new QStandardItem(QStringLiteral("668800000011")), new QStandardItem(QStringLiteral("上海浦东新区")),
                     new QStandardItem(QStringLiteral("81.5")), new QStandardItem(QStringLiteral("门卫,代收"))});
    model.appendRow({new QStandardItem(QStringLiteral("668800001384")), new QStandardItem(QStringLiteral("杭州\"西湖\"")),
                     new QStandardItem(QStringLiteral("120")), new QStandardItem(QStringLiteral("第一行\n第二行"))});
    QTableView view;
    view.setModel(&model);
    view.setColumnHidden(2, true);                // the weight is hidden
    // The export must follow what is on screen, not the model: weight left out, remark first, then
    // waybill and site.
    view.horizontalHeader()->moveSection(3, 0);   // the remark dragged to the front

    const QByteArray csv = tableViewToCsv(view);
    // The output starts with the UTF-8 byte order mark, and the comparison below skips those three
    // bytes.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // Rows end in CRLF. A field with a comma, quote or newline is wrapped in quotes, with inner
    // quotes doubled. An embedded newline stays a bare LF inside its quotes.
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)),
              QStringLiteral("备注,单号,网点\r\n"
                             "\"门卫,代收\",668800000011,上海浦东新区\r\n"
                             "\"第一行\n第二行\",668800001384,\"杭州\"\"西湖\"\"\"\r\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.csv"));
    // Writing to a file must produce exactly the bytes tableViewToCsv returned.
    exportTableViewCsv(view, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), csv);
}

// --- settings and command line

TEST(HostMainWindow, ShowsTheProgramsOwnIcon)
{
    kv::HostMainWindow window;
    // The icon is drawn at 64 by 64 so that the two probe points land on known parts of it.
    const QImage image = window.windowIcon().pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    // The blue ground at a corner and the yellow parcel in the middle, as the package's icon has them.
    EXPECT_EQ(image.pixelColor(6, 32).name(), QStringLiteral("#1f5f99"));
    EXPECT_EQ(image.pixelColor(40, 44).name(), QStringLiteral("#f2c14e"));
}

TEST(HostSettings, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    const HostSettings s = HostSettings::load(dir.filePath(QStringLiteral("none.ini")));
    // With no file, the server is embedded and the database path resolves next to where the
    // settings file would be. The login starts online, which publishes as "Connection".
    EXPECT_EQ(s.serverType, QStringLiteral("embedded"));
    EXPECT_EQ(s.databasePath(), QDir(dir.path()).filePath(QStringLiteral("KorvaneServer.db")));
    EXPECT_TRUE(s.online);
    EXPECT_EQ(s.offlineValue(), QStringLiteral("Connection"));
    // The default rule takes 12- and 13-digit numbers and turns away 11 and 14 digits.
    const QRegularExpression rule(s.billRule);
    EXPECT_TRUE(rule.match(QStringLiteral("668800000011")).hasMatch());
    EXPECT_TRUE(rule.match(QStringLiteral("6688000000112")).hasMatch());
    EXPECT_FALSE(rule.match(QStringLiteral("66880000001")).hasMatch());
    EXPECT_FALSE(rule.match(QStringLiteral("66880000001123")).hasMatch());
    // A module window with no [Rights] entry gets "111".
    for (const ModuleWindowInfo &w : moduleWindowTable())
        EXPECT_EQ(s.rightsFor(w.name), QStringLiteral("111")) << w.name.toStdString();
}

TEST(HostSettings, ConfigFileIsReadAndWrittenBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.ini"));
    // The Database path is relative, so it must resolve against the settings file's folder.
    // FRM_CENTEREDIT must still reach frm_CenterEdit, so rights keys match without regard to case.
    writeFile(path, "[Server]\nType=embedded\nDatabase=data/server.db\n"
                    "[Login]\nEmployeeName=李四\nEmployeeCode=0571\nSite=杭州西湖区城东\n"
                    "OwnerSite=杭州西湖区\nFinanceCenter=杭州财务中心\nOnline=offline\n"
                    "[Rules]\nAllBill=^(66|77)[0-9]{10}$\n"
                    "[Rights]\nfrm_CenterQuery=010\nFRM_CENTEREDIT=000\nfrm_CenterRecord=1\n");
    const HostSettings s = HostSettings::load(path);
    EXPECT_EQ(s.databasePath(), QDir(dir.path()).filePath(QStringLiteral("data/server.db")));
    EXPECT_EQ(s.employeeName, QStringLiteral("李四"));
    EXPECT_EQ(s.employeeCode, QStringLiteral("0571"));
    EXPECT_EQ(s.site, QStringLiteral("杭州西湖区城东"));
    EXPECT_EQ(s.ownerSite, QStringLiteral("杭州西湖区"));
    EXPECT_EQ(s.financeCenter, QStringLiteral("杭州财务中心"));
    // Online=offline in the file publishes as "DisConnection".
    EXPECT_EQ(s.offlineValue(), QStringLiteral("DisConnection"));
    EXPECT_EQ(s.billRule, QStringLiteral("^(66|77)[0-9]{10}$"));
    EXPECT_EQ(s.rightsFor(QStringLiteral("frm_CenterQuery")), QStringLiteral("010"));
    EXPECT_EQ(s.rightsFor(QStringLiteral("frm_CenterEdit")), QStringLiteral("000"));
    // A rights value that is not a full three-character code gives "000", not the "111" default.
    EXPECT_EQ(s.rightsFor(QStringLiteral("frm_CenterRecord")), QStringLiteral("000")) << "malformed code";
    EXPECT_EQ(s.rightsFor(QStringLiteral("frm_biggoodInput")), QStringLiteral("111"));

    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    // The round trip must keep online as false and keep the rights. The file is written as plain
    // key=value, with the Chinese text left unescaped.
    s.save(copy);
    const HostSettings back = HostSettings::load(copy);
    EXPECT_EQ(back.site, s.site);
    EXPECT_FALSE(back.online);
    EXPECT_EQ(back.billRule, s.billRule);
    EXPECT_EQ(back.rightsFor(QStringLiteral("frm_CenterQuery")), QStringLiteral("010"));
    EXPECT_TRUE(fileText(copy).contains(QStringLiteral("Site=杭州西湖区城东\n"))) << "plain key=value";
}

TEST(HostSettings, CommandLine)
{
    // --config takes its value after "=". --open gathers the bare names that follow until the next
    // option. --screenshot takes the next argument as its value.
    const HostOptions o = parseHostOptions({QStringLiteral("--config=/tmp/a.ini"), QStringLiteral("--demo"),
                                            QStringLiteral("--open"), QStringLiteral("frm_biggoodInput111"),
                                            QStringLiteral("frm_CenterQuery000"), QStringLiteral("--screenshot"),
                                            QStringLiteral("shot.png"), QStringLiteral("--quit")});
    EXPECT_TRUE(o.errors.isEmpty());
    EXPECT_EQ(o.configPath, QStringLiteral("/tmp/a.ini"));
    EXPECT_TRUE(o.demo);
    EXPECT_EQ(o.openNames, (QStringList{QStringLiteral("frm_biggoodInput111"), QStringLiteral("frm_CenterQuery000")}));
    EXPECT_EQ(o.screenshotPath, QStringLiteral("shot.png"));
    EXPECT_TRUE(o.quit);
    // A --config with no value, and an option the parser does not know, each leave an error in
    // errors.
    EXPECT_FALSE(parseHostOptions({QStringLiteral("--config")}).errors.isEmpty());
    EXPECT_FALSE(parseHostOptions({QStringLiteral("--bogus")}).errors.isEmpty());
}

// --- tariff pricing

namespace {

// An upper bound of infinity leaves a band open above its lower bound.
const double kOpen = std::numeric_limits<double>::infinity();

PriceService &tariffService()
{
    // Built once on first use and kept for the whole process, so the address that makeCurrent
    // publishes stays valid in later tests.
    static PriceService *p = [] {
        auto *s = new PriceService;
        // Going by the worked cases below, each row reads as fee, finance center, lower bound,
        // upper bound, base and rate per kilogram, priced as base + rate × (weight − lower). An
        // empty center makes a row company-wide.
        s->setTariff({
            {QStringLiteral("大货费"), QString(), 30, 80, 20, 0.5},
            {QStringLiteral("大货费"), QString(), 80, kOpen, 45, 0.6},
            {QStringLiteral("大货费"), QStringLiteral("福州财务中心"), 80, kOpen, 40, 0.55},
            {QStringLiteral("大货派件费"), QString(), 30, kOpen, 10, 0.2},
            {QStringLiteral("中心大货费"), QString(), 30, kOpen, 15, 0.3},
        });
        // Maps sites to finance centers. The last site has an empty center.
        s->setSiteFinanceCenters({{QStringLiteral("福州鼓楼区"), QStringLiteral("福州财务中心")},
                                  {QStringLiteral("上海浦东新区"), QStringLiteral("上海财务中心")},
                                  {QStringLiteral("独立网点"), QString()}});
        return s;
    }();
    return *p;
}

} // namespace

TEST(PriceService, PricesByBandWeightAndFinanceCenter)
{
    // Bands exclude their lower bound and include their upper bound. For 80.5 kg the second band
    // gives 45 + 0.6 × 0.5 = 45.3. For Shanghai at 200 kg it gives 45 + 0.6 × 120 = 117. The
    // dispatch fee at 33.333 kg gives 10 + 0.2 × 3.333 = 10.6666, which rounds to 10.67.
    struct Case {
        const char *fee;
        double weight;
        const char *center;
        double expected;
    } cases[] = {
        {"大货费", 50, "", 30},                 // 20 + 0.5 * (50 - 30)
        {"大货费", 80, "", 45},                 // the upper bound belongs to the band
        {"大货费", 80.5, "", 45.3},             // the next band starts above it
        {"大货费", 200, "上海财务中心", 117},   // no own row: the company-wide one
        {"大货费", 200, "福州财务中心", 106},   // own row wins: 40 + 0.55 * 120
        {"大货费", 50, "福州财务中心", 30},     // own row does not cover 50 kg
        {"大货费", 30, "", 0},                  // 30 kg itself is below every band
        {"运费", 100, "", 0},                   // unknown fee name
        {"", 100, "", 0},
        {"大货派件费", 33.333, "", 10.67},      // rounded to the cent
    };
    for (const Case &c : cases) {
        // EXPECT_DOUBLE_EQ allows only a few ulps, so price must return the cent-rounded value,
        // not the raw product.
        EXPECT_DOUBLE_EQ(tariffService().price(QString::fromUtf8(c.fee), c.weight, QString::fromUtf8(c.center)),
                         c.expected)
            << c.fee << " " << c.weight << " " << c.center;
    }
}

TEST(PriceService, CallingFormsDecodeGbkArguments)
{
    // makeCurrent sets the instance whose table PriceService::table() returns. That table takes
    // GBK-encoded C strings.
    tariffService().makeCurrent();
    const KvPriceService *table = PriceService::table();
    const QByteArray fuzhou = toGbk(QStringLiteral("福州鼓楼区"));
    const QByteArray shanghai = toGbk(QStringLiteral("上海浦东新区"));
    const QByteArray goods = toGbk(QStringLiteral("物品"));
    const QByteArray bigFee = toGbk(QStringLiteral("大货费"));
    const QByteArray centerFee = toGbk(QStringLiteral("中心大货费"));
    const QByteArray dispatchFee = toGbk(QStringLiteral("大货派件费"));
    const QByteArray payment = toGbk(QStringLiteral("货款"));
    const QByteArray line = toGbk(QStringLiteral("班车"));
    const QByteArray fuzhouCenter = toGbk(QStringLiteral("福州财务中心"));

    // Eleven arguments: the sending site's finance center prices the big-goods fee.
    EXPECT_DOUBLE_EQ(table->price11(fuzhou, shanghai, goods, 200, nullptr, bigFee, nullptr, nullptr, "1", 1.0, nullptr),
                     106);
    // With the sites swapped, the sender is Shanghai, whose center has no own row, so the
    // company-wide 117 applies.
    EXPECT_DOUBLE_EQ(table->price11(shanghai, fuzhou, goods, 200, nullptr, bigFee, nullptr, nullptr, "1", 1.0, nullptr),
                     117);
    // The center entry's form: the fee name in argument 3, "货款" in argument 6.
    EXPECT_DOUBLE_EQ(table->price11(shanghai, fuzhou, centerFee, 130, nullptr, payment, nullptr, nullptr, "1", 1.0,
                                    nullptr),
                     45);
    // With the center form at 130 kg, the center fee is 15 + 0.3 × 100 = 45 and the dispatch fee
    // is 10 + 0.2 × 100 = 30.
    EXPECT_DOUBLE_EQ(table->price11(shanghai, fuzhou, dispatchFee, 130, nullptr, payment, nullptr, nullptr, "1", 1.0,
                                    nullptr),
                     30);
    // Null pointers are empty texts: nothing to price.
    EXPECT_DOUBLE_EQ(table->price11(nullptr, nullptr, nullptr, 200, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0,
                                    nullptr),
                     0);
    // Fourteen arguments: the finance centers come with the call.
    EXPECT_DOUBLE_EQ(table->price14(shanghai, nullptr, shanghai, goods, 200, line, bigFee, nullptr, nullptr, "1", 1.0,
                                    fuzhouCenter, nullptr, "2024-06-15 10:00:00"),
                     106);
    // Fuzhou's own row, and so 106, comes only when Fuzhou's center is in argument 12. Left null
    // there, with Fuzhou's center in argument 13, the price is 117.
    EXPECT_DOUBLE_EQ(table->price14(shanghai, nullptr, fuzhou, goods, 200, line, bigFee, nullptr, nullptr, "1", 1.0,
                                    nullptr, fuzhouCenter, nullptr),
                     117);
    // Bytes that are not GBK fail the call instead of pricing a garbled name.
    EXPECT_THROW(table->price11("\xff\xff", nullptr, goods, 100, nullptr, bigFee, nullptr, nullptr, "1", 1.0, nullptr),
                 Error);
}

TEST(PriceService, LoadsTheTariffFromTheServer)
{
    // A fresh instance loaded from the demo server, kept apart from the shared tariffService.
    PriceService prices;
    prices.load(demoServer());
    // One tariff entry is expected per TAB_TARIFF row.
    EXPECT_EQ(prices.tariff().size(), scalar(demoServer(), QStringLiteral("select count(*) from TAB_TARIFF")));
    // The site table tells the finance center of a site the call names.
    EXPECT_EQ(prices.financeCenterOf(QStringLiteral("福州鼓楼区")), QStringLiteral("福州财务中心"));
    const double general = prices.price(QStringLiteral("中心大货费"), 100, QStringLiteral("上海财务中心"));
    EXPECT_GT(general, 0);
    // The demo tariff is expected to price the fee differently for the two centers at 100 kg.
    EXPECT_NE(prices.price(QStringLiteral("中心大货费"), 100, QStringLiteral("温州财务中心")), general);
}

// --- demo workspace

TEST(DemoData, SiteNetworkScansAndRecords)
{
    SqliteServer &server = demoServer();
    // Lower bounds on the site network: counts of all sites, first-level sites and second-level
    // sites.
    EXPECT_GE(scalar(server, QStringLiteral("select count(*) from TAB_SITE")), 200);
    EXPECT_GE(scalar(server, QStringLiteral("select count(*) from TAB_SITE where TYPE = '一级网点'")), 30);
    EXPECT_GE(scalar(server, QStringLiteral("select count(*) from TAB_SITE where TYPE = '二级网点'")), 100);
    // Every second-level site must name an existing first-level site as its superior.
    EXPECT_EQ(scalar(server, QStringLiteral("select count(*) from TAB_SITE a where a.TYPE = '二级网点' and not exists "
                                            "(select 1 from TAB_SITE b where b.SITE_NAME = a.SUPERIOR_SITE "
                                            "and b.TYPE = '一级网点')")),
              0);
    EXPECT_EQ(scalar(server, QStringLiteral("select count(*) from TAB_SITE where SUPERIOR_FINANCE_CENTER is null")), 0);
    // Each named transit center appears exactly once.
    for (const char *center : {"上海分拨中心", "淮安中转站", "嘉兴中转站", "南京中转", "杭州中转站", "杭州中转",
                               "无锡中转站", "温州中转站", "上海航空部", "金华中转站", "临海中转站", "福州中转",
                               "南昌中转", "杭州中转仓"}) {
        EXPECT_EQ(scalar(server, QStringLiteral("select count(*) from TAB_SITE where SITE_NAME = '%1'")
                                     .arg(QString::fromUtf8(center))),
                  1)
            << center;
    }
    HostSettings login;
    // applyLogin fills in the demo login, whose site must be one first-level site.
    DemoData::applyLogin(login);
    EXPECT_EQ(scalar(server, QStringLiteral("select count(*) from TAB_SITE where SITE_NAME = '%1' and TYPE = '一级网点'")
                                 .arg(login.site)),
              1);

    // Each table the modules read from holds at least one row.
    for (const char *table : {"TAB_SIGN", "TAB_SCAN_COME", "TAB_SCAN_SEND", "TAB_SCAN_REC", "tab_scan_disp",
                               "tab_balance_detail", "TAB_BIG_GOODS", "TAB_TARIFF"})
        EXPECT_GT(scalar(server, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 0) << table;
    // Arrival scans at the transit centers exist, so the first-scan lookup finds something.
    EXPECT_GT(scalar(server, QStringLiteral("select count(*) from TAB_SCAN_COME where SCAN_SITE = '上海分拨中心'")), 0);
    // Nothing happens after the moment the workspace was made.
    EXPECT_EQ(scalar(server, QStringLiteral("select count(*) from TAB_SCAN_COME where SCAN_DATE > "
                                            "'2024-06-15 14:30:00'")),
              0);
    // Signatures, like scans, must not come after the moment the workspace was built.
    EXPECT_EQ(scalar(server, QStringLiteral("select count(*) from TAB_SIGN where SIGN_DATE > '2024-06-15 14:30:00'")),
              0);
    // Every record's sites are known and its number follows the default rule.
    EXPECT_EQ(scalar(server, QStringLiteral("select count(*) from TAB_BIG_GOODS g where not exists "
                                            "(select 1 from TAB_SITE s where s.SITE_NAME = g.DISPATCH_UNDERLING_SITE)")),
              0);
    const QRegularExpression rule(QString::fromLatin1(HostSettings::kDefaultBillRule));
    // ASSERT stops at the first waybill that breaks the default rule and prints it.
    for (const Row &r : server.open(QStringLiteral("select BILL_CODE from TAB_SIGN")).rows)
        ASSERT_TRUE(rule.match(r.value(0).toString()).hasMatch()) << r.value(0).toString().toStdString();
}

TEST(DemoData, SameInputsGiveTheSameRows)
{
    // A second in-memory server is built from the schema with the same moment. Its rows must match
    // the shared server's, so generation depends only on these inputs.
    SqliteServer other(QStringLiteral(":memory:"));
    installServerSchema(other);
    DemoData::populate(other, QDateTime(QDate(2024, 6, 15), QTime(14, 30)));
    const QString sql = QStringLiteral("select BILL_CODE, SEND_DATE, WEIGHT, DISPATCH_UNDERLING_SITE, BIG_GOODS_FEE "
                                       "from TAB_BIG_GOODS order by BILL_CODE");
    EXPECT_EQ(other.open(sql).rows, demoServer().open(sql).rows);
    // The freshly filled server must be recognised as already populated.
    EXPECT_TRUE(DemoData::isPopulated(other));
}

// --- the host's main window

TEST(HostMainWindow, PublishesValuesAndSiteDataSetsByName)
{
    HostSettings settings;
    DemoData::applyLogin(settings);
    // With both values cleared, the expected owner site and center below must come from the login
    // site's row on the server.
    settings.ownerSite.clear(); // follows from the login site's row
    settings.financeCenter.clear();
    HostMainWindow window;
    window.setServer(&demoServer());
    window.publishLogin(settings, PriceService::table());
    window.loadSiteDataSets(demoServer());

    // Read the way the module reads: the lists through the published properties.
    const auto *values = reinterpret_cast<const GlobalValueList *>(
        quintptr(window.property("GlobalValueAddr").toLongLong()));
    // Looks a value up by object name. "<missing>" makes an absent name show up as a readable
    // mismatch.
    auto value = [&](const char *name) {
        for (QObject *o : *values) {
            if (o->objectName() == QLatin1String(name))
                return o->property("text").toString();
        }
        return QStringLiteral("<missing>");
    };
    EXPECT_EQ(value("employeeName"), QStringLiteral("王建国"));
    EXPECT_EQ(value("employeeCode"), settings.employeeCode);
    EXPECT_EQ(value("site"), QStringLiteral("上海浦东新区"));
    EXPECT_EQ(value("OwnerSite"), QStringLiteral("上海浦东新区"));
    EXPECT_EQ(value("FinanceCenter"), QStringLiteral("上海财务中心"));
    EXPECT_EQ(value("Offline"), QStringLiteral("Connection"));
    EXPECT_EQ(value("AllBill"), QString::fromLatin1(HostSettings::kDefaultBillRule));
    // CalcPrice publishes the pricing table's address as text, compared here as an integer.
    EXPECT_EQ(value("CalcPrice").toULongLong(), quintptr(PriceService::table()));

    const auto *sets = reinterpret_cast<const GlobalDataSetList *>(
        quintptr(window.property("GlobalCdsAddr").toLongLong()));
    auto dataSet = [&](const char *name) -> DataSet * {
        for (DataSet *d : *sets) {
            if (d->objectName() == QLatin1String(name))
                return d;
        }
        return nullptr;
    };
    DataSet *all = dataSet("AllSite");
    DataSet *owner = dataSet("LoginSiteOwner");
    DataSet *login = dataSet("loginSite");
    ASSERT_TRUE(all && owner && login);
    // AllSite holds every row of TAB_SITE and must carry the five fields the modules read. Field
    // names are written in mixed case here.
    EXPECT_EQ(all->recordCount(), scalar(demoServer(), QStringLiteral("select count(*) from TAB_SITE")));
    for (const char *field : {"SITE_NAME", "site_code", "type", "SUPERIOR_SITE", "SUPERIOR_FINANCE_CENTER"})
        EXPECT_NE(all->findField(QLatin1String(field)), nullptr) << field;
    // loginSite holds the single login row, which is a first-level site.
    ASSERT_EQ(login->recordCount(), 1);
    login->first();
    EXPECT_EQ(login->fieldByName(QStringLiteral("type"))->asString(), QStringLiteral("一级网点"));
    // LoginSiteOwner starts with the owner site itself and follows it with the sites under it.
    ASSERT_GT(owner->recordCount(), 1);
    owner->first();
    EXPECT_EQ(owner->fieldByName(QStringLiteral("SITE_NAME"))->asString(), QStringLiteral("上海浦东新区"));
    for (owner->next(); !owner->eof(); owner->next())
        EXPECT_EQ(owner->fieldByName(QStringLiteral("SUPERIOR_SITE"))->asString(), QStringLiteral("上海浦东新区"));

    // A valid server time must be published alongside the login values.
    EXPECT_TRUE(window.property("ServerDateTime").toDateTime().isValid());
}

namespace {

// Stands in for a module window: registers hidden controls and notes the host's messages.
class FakeWorkWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject *SaveButton READ saveButton)
    Q_PROPERTY(QObject *QueryButton READ queryButton)
public:
    // Keeps a reference to the test's log, so the log must outlive every message this window
    // receives.
    explicit FakeWorkWindow(QStringList &log) : m_log(log) {}
    // A child button, exposed through SaveButton. runSave reaches it there even though it is
    // hidden.
    QPushButton *save = new QPushButton(this);
    QObject *saveButton() const { return save; }
    // A null QueryButton makes runQuery report that there is no query control.
    QObject *queryButton() const { return nullptr; }

protected:
    bool event(QEvent *e) override
    {
        // Logs the host's close message, then passes every event on to QWidget.
        if (HostMessageEvent::is(e, MsgCloseByHost))
            m_log << QStringLiteral("1126");
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent *e) override
    {
        // Accepts the close, so the window actually closes after the message.
        m_log << QStringLiteral("close");
        e->accept();
    }

private:
    QStringList &m_log;
};

} // namespace

TEST(HostMainWindow, TracksModuleWindowsAndReachesTheirControls)
{
    HostMainWindow window;
    QStringList log;
    auto *w = new FakeWorkWindow(log);
    w->setWindowTitle(QStringLiteral("中心大货查询"));
    w->save->hide();
    int saves = 0;
    QObject::connect(w->save, &QPushButton::clicked, [&] { ++saves; });
    // The creation message goes before the window joins the MDI area, and activation comes after
    // it is shown.
    HostMessageEvent created(MsgWindowCreated, w);
    QCoreApplication::sendEvent(&window, &created);
    window.mdiArea()->addSubWindow(w)->show();
    HostMessageEvent activated(MsgWindowActivated, w);
    QCoreApplication::sendEvent(&window, &activated);

    // The window is tracked only through these host messages.
    ASSERT_EQ(window.moduleWindows(), QList<QWidget *>{w});
    EXPECT_EQ(window.activeModuleWindow(), w);
    // Emitting aboutToShow makes the Windows menu rebuild its entries, and the active window's
    // entry is checked.
    emit window.windowsMenu()->aboutToShow();
    QAction *entry = nullptr;
    for (QAction *a : window.windowsMenu()->actions()) {
        if (a->text().contains(QStringLiteral("中心大货查询")))
            entry = a;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());

    // runSave clicks the hidden save button once.
    EXPECT_TRUE(window.runSave());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(window.runQuery()) << "the window registered no query control";

    // The host says it closes the window before it closes it.
    window.closeAllModuleWindows();
    // Logs the close message first, then the close itself.
    EXPECT_EQ(log, (QStringList{QStringLiteral("1126"), QStringLiteral("close")}));
    // The test sends the closed message itself before expecting the list and the active window to
    // be empty.
    HostMessageEvent closed(MsgWindowClosed, w);
    QCoreApplication::sendEvent(&window, &closed);
    EXPECT_TRUE(window.moduleWindows().isEmpty());
    EXPECT_EQ(window.activeModuleWindow(), nullptr);
}

#include "host_test.moc"
