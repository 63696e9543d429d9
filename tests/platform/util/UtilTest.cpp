/*
 * Checks the platform utilities one by one: IniFile read/write, GBK conversion, a scoped GBK byte
 * cache, SQL string quoting, a text-to-number index, date text formatting and parsing, and where
 * workstation files live. Most failures surface as kv::Error exceptions. The errorOf helper
 * catches them and returns the message, so each test can assert with EXPECT whether a call failed
 * and keep running. IniFile tests write into a per-test temporary folder and compare the exact
 * bytes saved on disk. The remaining tests are table-driven: each case states an input and the
 * result the utility must give.
 */
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "util/DateText.h"
#include "util/Error.h"
#include "util/Gbk.h"
#include "util/GbkCache.h"
#include "util/IniFile.h"
#include "util/SqlText.h"
#include "util/TextIndex.h"
#include "util/WorkstationFolders.h"

namespace {

// This returns the caught kv::Error's message, or an empty QString when f returns normally. An
// error with an empty message is reported as "(empty message)", so a thrown error never looks like
// success. Exceptions of any other type propagate out of the helper.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const kv::Error &e) {
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return QString();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields empty bytes, so a comparison against expected content
    // fails instead of aborting the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ------------------------------------------------------------------ settings file

class IniFileTest : public ::testing::Test {
protected:
    // QTemporaryDir removes its folder with the fixture, so each test starts with no files; file()
    // builds a path inside that folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// The section name ends in a dot and is used exactly as written, both as a section header and in
// lookups.
const QString kGrid = QStringLiteral("frm_biggoodInput.DataView1.DataViewGrid.");

TEST_F(IniFileTest, WritesPlainKeyValueLinesAndReadsThemBack)
{
    // The first IniFile lives only inside the braces, so its save happens before the raw bytes are
    // read and before a second instance reloads the file.
    const QString path = file("Korvane.ini");
    {
        kv::IniFile ini(path);
        EXPECT_FALSE(ini.exists());
        ini.writeString(kGrid, QStringLiteral("FieldIndex"), QStringLiteral("BILL_CODE;Big_Goods_Type;WEIGHT;"));
        ini.writeInteger(kGrid, QStringLiteral("BILL_CODE"), 79);
        ini.writeString(QStringLiteral("中文节"), QStringLiteral("标题"), QStringLiteral("大货录单 ; 备注"));
        ini.save();
    }
    // The expected layout is one "[section]" header, then key=value lines in the order written,
    // with no spaces around '='. Sections are separated by two blank lines and the text is UTF-8.
    // The "; 备注" inside a value is kept, not cut off as a comment.
    EXPECT_EQ(readAll(path),
              QStringLiteral("[frm_biggoodInput.DataView1.DataViewGrid.]\n"
                             "FieldIndex=BILL_CODE;Big_Goods_Type;WEIGHT;\n"
                             "BILL_CODE=79\n"
                             "\n"
                             "\n"
                             "[中文节]\n"
                             "标题=大货录单 ; 备注\n")
                  .toUtf8());

    kv::IniFile ini(path);
    EXPECT_TRUE(ini.exists());
    // sections() and keys() keep the order in which entries were first written, with the names
    // spelled as written.
    EXPECT_EQ(ini.sections(), (QStringList{kGrid, QStringLiteral("中文节")}));
    EXPECT_EQ(ini.keys(kGrid), (QStringList{QStringLiteral("FieldIndex"), QStringLiteral("BILL_CODE")}));
    EXPECT_EQ(ini.readString(kGrid, QStringLiteral("FieldIndex")), QStringLiteral("BILL_CODE;Big_Goods_Type;WEIGHT;"));
    // Names ignore case, as they always have in these files.
    EXPECT_EQ(ini.readInteger(kGrid.toUpper(), QStringLiteral("bill_code"), 0), 79);
    EXPECT_EQ(ini.readString(QStringLiteral("中文节"), QStringLiteral("标题")), QStringLiteral("大货录单 ; 备注"));
    EXPECT_EQ(ini.readString(kGrid, QStringLiteral("missing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // "FieldIndex" holds text, not digits, so readInteger gives back the -1 default instead of
    // failing.
    EXPECT_EQ(ini.readInteger(kGrid, QStringLiteral("FieldIndex"), -1), -1) << "not a number gives the default";

    // Overwrite, remove, save again: a key is never doubled.
    ini.writeInteger(kGrid, QStringLiteral("Bill_Code"), 100);
    // Just before this, writing "Bill_Code" replaced the existing entry: the saved line keeps the
    // first spelling, BILL_CODE, now with 100.
    EXPECT_TRUE(ini.removeKey(kGrid, QStringLiteral("FieldIndex")));
    EXPECT_TRUE(ini.removeSection(QStringLiteral("中文节")));
    ini.save();
    // With one section and one key left, the file is a single header and line, with no blank lines
    // after it.
    EXPECT_EQ(readAll(path), QByteArray("[frm_biggoodInput.DataView1.DataViewGrid.]\nBILL_CODE=100\n"));
}

TEST_F(IniFileTest, ReadsFilesWrittenByHand)
{
    const QString path = file("hand.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hand-written file has a comment line, CRLF line ends, and spaces around '=' and before the
    // value. Reads still return trimmed values: "A;B;" and 40, with the section and key found
    // regardless of case.
    f.write("\xEF\xBB\xBF; comment line\r\n[Grid.]\r\nFieldIndex = A;B;\r\nA=  40\r\n");
    f.close();
    kv::IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("Grid."), QStringLiteral("FieldIndex")), QStringLiteral("A;B;"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("grid."), QStringLiteral("a")), 40);
}

TEST_F(IniFileTest, FailuresAreReported)
{
    kv::IniFile ini(file("missing-folder/Korvane.ini"));
    ini.writeInteger(kGrid, QStringLiteral("WEIGHT"), 80);
    // Writing into the missing folder only changes memory; the error appears at save().
    EXPECT_FALSE(errorOf([&] { ini.save(); }).isEmpty()) << "a save into a missing folder must fail loudly";

    kv::IniFile ok(file("ok.ini"));
    // A newline in a value, '=' in a key and ']' in a section name would each change the file's
    // structure, so each write is refused with an error.
    EXPECT_FALSE(errorOf([&] { ok.writeString(kGrid, QStringLiteral("K"), QStringLiteral("two\nlines")); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { ok.writeString(kGrid, QStringLiteral("a=b"), QStringLiteral("v")); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { ok.writeString(QStringLiteral("x]y"), QStringLiteral("k"), QStringLiteral("v")); }).isEmpty());
    // None of the refused writes left a section behind.
    EXPECT_TRUE(ok.sections().isEmpty());
}

// ------------------------------------------------------------------ GBK

TEST(Gbk, RoundTripsChineseText)
{
    struct Case {
        QString text;
        QByteArray gbk;
    };
    const Case cases[] = {
        {QStringLiteral("大货录单"), QByteArray("\xB4\xF3\xBB\xF5\xC2\xBC\xB5\xA5")},
        {QStringLiteral("A1 超重"), QByteArray("A1 \xB3\xAC\xD6\xD8")},
        {QString(), QByteArray()},
    };
    // Each case must convert both ways. An empty QString maps to empty bytes and back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(kv::toGbk(c.text), c.gbk);
        EXPECT_EQ(kv::fromGbk(c.gbk), c.text);
    }
    // The sentence repeated 500 times checks that a long text survives the round trip whole.
    const QString long_ = QStringLiteral("此单已经超过录单时间,不允许录入,请联系中心.").repeated(500);
    EXPECT_EQ(kv::fromGbk(kv::toGbk(long_)), long_);
    // A null char pointer decodes to an empty QString rather than raising.
    EXPECT_EQ(kv::fromGbk(static_cast<const char *>(nullptr)), QString());
}

TEST(Gbk, UnconvertibleTextRaises)
{
    // The second character cannot be written in GBK. The error message must name that character,
    // so a user can tell which input failed.
    const QString emoji = QStringLiteral("货\U0001F600");
    const QString message = errorOf([&] { kv::toGbk(emoji); });
    EXPECT_TRUE(message.contains(QStringLiteral("\U0001F600"))) << message.toStdString();
    // Decoding refuses malformed input: both the truncated sequence and the invalid pair raise a
    // kv::Error.
    EXPECT_FALSE(errorOf([] { kv::fromGbk(QByteArray("\xB4\xF3\xBB")); }).isEmpty()) << "cut-off sequence";
    EXPECT_FALSE(errorOf([] { kv::fromGbk(QByteArray("\xFF\xFF")); }).isEmpty()) << "invalid bytes";
}

// A price call gathers all its arguments before the host reads any: the bytes a scope hands out
// stay valid while it lives, however many texts it adds; a full cache starts afresh only when the
// next scope opens.
TEST(GbkCache, BytesStayValidWhileTheirScopeLivesAndAFullCacheStartsAfreshOnlyBetweenScopes)
{
    // The constructor argument 3 is the number of texts after which a newly opened scope finds the
    // cache full.
    kv::GbkCache cache(3);
    const QString longText = QStringLiteral("超重").repeated(10000); // longer than a block of the cache
    {
        kv::GbkCache::Scope gbk(cache);
        // A null or empty text gives nullptr, not a pointer to empty bytes.
        EXPECT_EQ(gbk.bytes(QString()), nullptr);
        EXPECT_EQ(gbk.bytes(QStringLiteral("")), nullptr);
        const char *site = gbk.bytes(QStringLiteral("杭州中转"));
        ASSERT_NE(site, nullptr);
        // A repeated text returns the same pointer, so a scope hands out one buffer per distinct
        // text.
        EXPECT_EQ(gbk.bytes(QStringLiteral("杭州中转")), site) << "a text is converted once";
        const char *big = gbk.bytes(longText);
        gbk.bytes(QStringLiteral("B"));
        const char *past = gbk.bytes(QStringLiteral("C")); // the fourth text, past the limit
        EXPECT_EQ(QByteArray(site), kv::toGbk(QStringLiteral("杭州中转")));
        EXPECT_EQ(QByteArray(big), kv::toGbk(longText));
        EXPECT_EQ(QByteArray(past), QByteArray("C"));
        // Four texts now sit in a cache limited to 3. The earlier pointers (site, big) are still
        // readable because clearing waits for the next scope.
        EXPECT_EQ(cache.size(), 4) << "no fresh start while a scope is open";
        EXPECT_FALSE(errorOf([&] { gbk.bytes(QStringLiteral("货\U0001F600")); }).isEmpty());
        // The failed conversion throws and adds nothing, so the size stays at 4.
        EXPECT_EQ(cache.size(), 4) << "a text GBK cannot hold stays out";
    }
    {
        kv::GbkCache::Scope outer(cache);
        // The new outermost scope sees 4 texts, at least the limit of 3, and empties the cache
        // before handing out bytes.
        EXPECT_EQ(cache.size(), 0) << "the next scope finds the cache full and starts afresh";
        const char *site = outer.bytes(QStringLiteral("杭州中转"));
        kv::GbkCache::Scope inner(cache);
        // An inner scope reuses the outer scope's entry instead of converting again.
        EXPECT_EQ(inner.bytes(QStringLiteral("杭州中转")), site) << "scopes nest";
        EXPECT_EQ(QByteArray(site), kv::toGbk(QStringLiteral("杭州中转")));
    }
    {
        // Full inside a scope, a scope opened within it (one call made while another gathers
        // its arguments) must not start afresh: the outer scope's bytes are still in use.
        kv::GbkCache::Scope outer(cache);
        const char *first = outer.bytes(QStringLiteral("上海分拨中心"));
        outer.bytes(QStringLiteral("D"));
        outer.bytes(QStringLiteral("E"));
        const int full = cache.size();
        // Three texts fill the cache to its limit. Opening the inner scope below would otherwise
        // be the moment to clear it.
        ASSERT_GE(full, 3);
        kv::GbkCache::Scope inner(cache);
        EXPECT_EQ(cache.size(), full) << "no fresh start inside an open scope";
        EXPECT_EQ(inner.bytes(QStringLiteral("上海分拨中心")), first);
        EXPECT_EQ(QByteArray(first), kv::toGbk(QStringLiteral("上海分拨中心")));
    }
}

// ------------------------------------------------------------------ SQL literal

TEST(SqlText, QuoteDoublesApostrophes)
{
    // Each pair is an input and its expected literal. The text is wrapped in apostrophes and every
    // apostrophe inside is doubled, so an empty text becomes '' and the injection-shaped input
    // stays a single literal.
    const std::pair<const char *, const char *> cases[] = {
        {"", "''"},
        {"123456", "'123456'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {"x' or '1'='1", "'x'' or ''1''=''1'"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(kv::sqlQuote(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(kv::sqlQuote(QStringLiteral("杭州'中转")), QStringLiteral("'杭州''中转'"));
}

TEST(SqlText, QuotedListAppendsEveryTextAsALiteral)
{
    QString sql = QStringLiteral("in (");
    // Literals are joined with commas and no closing parenthesis is added. A null QString becomes
    // '', and the NUL inside the last text is left out of its literal.
    kv::appendSqlQuotedList(sql, {QStringLiteral("a"), QStringLiteral("O'Brien"), QString(), QStringLiteral("x\0y")});
    EXPECT_EQ(sql, QStringLiteral("in ('a','O''Brien','','xy'"));
    QString none = QStringLiteral("(");
    // An empty list appends nothing, not even a separator.
    kv::appendSqlQuotedList(none, {});
    EXPECT_EQ(none, QStringLiteral("("));
}

// ------------------------------------------------------------------ date text

TEST(TextIndex, NumbersTextsInTheOrderAddedAndComparesThemExactly)
{
    kv::TextIndex index;
    // The texts include an empty QString and "Site"/"site" as two different entries: lookup is
    // exact and case-sensitive.
    const QStringList texts{QStringLiteral("网点1"), QStringLiteral("网点10"), QString(), QStringLiteral("Site"),
                            QStringLiteral("site"), QStringLiteral("网点")};
    for (int i = 0; i < texts.size(); ++i) {
        bool added = false;
        // insert() returns the text's number (0, 1, 2, ... in insertion order) and sets added to
        // whether the text was new.
        EXPECT_EQ(index.insert(texts[i], &added), i);
        EXPECT_TRUE(added) << texts[i].toStdString();
    }
    bool added = true;
    // A duplicate insert returns the existing number, 1, clears added, and leaves size()
    // unchanged.
    EXPECT_EQ(index.insert(QStringLiteral("网点10"), &added), 1); // the first number stays
    EXPECT_FALSE(added);
    EXPECT_EQ(index.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(index.find(texts[i]), i);
        EXPECT_EQ(index.text(i).toString(), texts[i]);
    }
    // A longer text, another case, a blank and a prefix are all absent, and each gives -1.
    for (const QString &absent : {QStringLiteral("网点100"), QStringLiteral("SITE"), QStringLiteral(" "),
                                  QStringLiteral("网")})
        EXPECT_EQ(index.find(absent), -1) << absent.toStdString();
}

TEST(TextIndex, FindsEveryTextOfALargeSetAfterGrowing)
{
    kv::TextIndex index; // no size given: it grows many times
    constexpr int kTexts = 20000;
    // Keys are "66" plus a 10-digit zero-padded number, e.g. i = 7 gives "660000000007". 20000
    // inserts into a default-sized index force it to grow repeatedly.
    for (int i = 0; i < kTexts; ++i)
        ASSERT_EQ(index.insert(QStringLiteral("66%1").arg(i, 10, 10, QLatin1Char('0'))), i);
    for (int i = 0; i < kTexts; ++i)
        ASSERT_EQ(index.find(QStringLiteral("66%1").arg(i, 10, 10, QLatin1Char('0'))), i);
    // The number 20000 itself was never inserted, so its key is not found after all the growth.
    EXPECT_EQ(index.find(QStringLiteral("66%1").arg(kTexts, 10, 10, QLatin1Char('0'))), -1);
}

TEST(DateText, FormatsAndParsesTheWorkstationFormat)
{
    // The format is yyyy-MM-dd HH:mm:ss with zero padding; an invalid QDateTime formats as empty
    // text.
    const QDateTime t(QDate(2024, 3, 5), QTime(8, 7, 6));
    EXPECT_EQ(kv::formatDateTime(t), QStringLiteral("2024-03-05 08:07:06"));
    EXPECT_EQ(kv::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59))), QStringLiteral("2024-03-05 23:59:59"));
    EXPECT_EQ(kv::formatDate(t.date()), QStringLiteral("2024-03-05"));
    EXPECT_TRUE(kv::formatDateTime(QDateTime()).isEmpty());

    struct Case {
        const char *text;
        QDateTime expected; // invalid: refused
    };
    // The parser accepts surrounding spaces, unpadded fields, '/' separators, a 'T', missing
    // seconds, a bare date (midnight) and fractions (.5 is 500 ms). It rejects 2023-02-29, hour
    // 24, month 13, day-first order, empty text and letters.
    const Case cases[] = {
        {"2024-03-05 08:07:06", t},
        {"  2024-3-5   8:07:06 ", t},
        {"2024/03/05 08:07:06", t},
        {"2024-03-05T08:07:06", t},
        {"2024-03-05 08:07", QDateTime(QDate(2024, 3, 5), QTime(8, 7))},
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"2024-03-05 08:07:06.5", QDateTime(QDate(2024, 3, 5), QTime(8, 7, 6, 500))},
        {"2024-02-29 00:00:00", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"2023-02-29", QDateTime()},
        {"2024-03-05 24:00:00", QDateTime()},
        {"2024-13-01", QDateTime()},
        {"05-03-2024", QDateTime()},
        {"", QDateTime()},
        {"abc", QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kv::parseDateTime(QString::fromLatin1(c.text)), c.expected);
        // textToDateTime throws exactly on the texts for which parseDateTime returns an invalid
        // QDateTime.
        EXPECT_EQ(errorOf([&] { kv::textToDateTime(QString::fromLatin1(c.text)); }).isEmpty(), c.expected.isValid());
    }
    // Text produced by formatDateTime always parses back to the same value.
    EXPECT_EQ(kv::parseDateTime(kv::formatDateTime(t)), t);
}

} // namespace

// resolve takes the program folder, whether it is writable, an override, then the user's config
// and data base folders. Here they are fixed paths, so the cases need no real filesystem.
TEST(WorkstationFolders, FilesStayBesideAWritableProgramAndMoveToTheUsersFoldersOtherwise)
{
    using kv::WorkstationFolders;
    struct Case {
        const char *what;
        bool writable;
        const char *override;
        const char *settings, *data;
        bool beside;
    };
    // A writable program folder with no override keeps both folders beside the program. Otherwise
    // "korvane" is appended to each base folder. An override gives one folder for both, with its
    // trailing slash dropped and besideProgram false. An override of only spaces counts as none.
    const Case cases[] = {
        {"a writable program folder keeps today's layout", true, "", "/opt/k", "/opt/k", true},
        {"an installed program: the user's XDG folders", false, "", "/home/u/.config/korvane",
         "/home/u/.local/share/korvane", false},
        {"one folder named for both", false, "/tmp/run1/", "/tmp/run1", "/tmp/run1", false},
        {"the override wins over a writable program folder", true, "/tmp/run2", "/tmp/run2", "/tmp/run2", false},
        {"a blank override is no override", false, "  ", "/home/u/.config/korvane", "/home/u/.local/share/korvane",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = WorkstationFolders::resolve(QStringLiteral("/opt/k"), c.writable, QString::fromLatin1(c.override),
                                                   QStringLiteral("/home/u/.config"),
                                                   QStringLiteral("/home/u/.local/share"));
        EXPECT_EQ(p.settings, QString::fromLatin1(c.settings));
        EXPECT_EQ(p.data, QString::fromLatin1(c.data));
        EXPECT_EQ(p.besideProgram, c.beside);
    }
}
