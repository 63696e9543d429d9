// The grid as the exports and the print read it.
#include <QTest>
#include <gtest/gtest.h>

#include "UiFixtures.h"
#include "support/RecordingDialogs.h"
#include "ui/DBGrid.h"
#include "ui/GridSnapshot.h"

using namespace kv;
using namespace uitest;

namespace {

// Each footer helper fills one footer cell as {alignment, value type, text}: caption shows fixed
// centered text, sum is a right-aligned column total, and count is a centered record count.
GridFooter caption(const char *t) { return {Qt::AlignCenter, FooterValueType::StaticText, QString::fromUtf8(t)}; }
GridFooter sum() { return {Qt::AlignRight, FooterValueType::Sum, {}}; }
GridFooter count() { return {Qt::AlignCenter, FooterValueType::RecordCount, {}}; }

// Every test starts from the same grid: six fields, three committed rows, two footer rows, and the
// window shown on screen.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                          {QStringLiteral("SEND_DATE"), FieldType::DateTime},
                          {QStringLiteral("WEIGHT"), FieldType::Float},
                          {QStringLiteral("PIECE_NUMBER"), FieldType::Integer},
                          {QStringLiteral("BL_RECORD_AUDITOR"), FieldType::String, 1},
                          {QStringLiteral("REMARK"), FieldType::String, 50}});
        // The three rows give distinct weights and piece counts, so the footer totals in the
        // footer test can be checked by hand.
        const struct {
            const char *bill;
            int day;
            double weight;
            int pieces;
            const char *posted;
        } rows[] = {{"668899000001", 14, 81.5, 2, "1"}, {"668899000002", 15, 120, 1, "0"}, {"668899000003", 15, 95.25, 3, ""}};
        for (const auto &r : rows) {
            ds.append();
            ds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QString::fromLatin1(r.bill));
            ds.fieldByName(QStringLiteral("SEND_DATE"))->setAsDateTime(QDateTime(QDate(2024, 6, r.day), QTime(9, 30)));
            ds.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(r.weight);
            ds.fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(r.pieces);
            // The third row's flag is an empty string, so BL_RECORD_AUDITOR is never assigned on
            // that row and stays unset.
            if (*r.posted)
                ds.fieldByName(QStringLiteral("BL_RECORD_AUDITOR"))->setAsString(QString::fromLatin1(r.posted));
            ds.post();
        }
        ds.mergeChangeLog();
        source.setDataSet(&ds);
        grid.setDataSource(&source);
        grid.setFooterRowCount(2);
        // The visible order here is the flag, then bill, date, weight and pieces; REMARK's false
        // flag hides it. In each footer list, the first entry is footer row 0 (a caption) and the
        // second is footer row 1 (the count or sum).
        grid.setColumns({{"BL_RECORD_AUDITOR", "录帐", 40, true, true, true, {caption("记录数"), count()}},
                         {"BILL_CODE", "单号", 90},
                         {"SEND_DATE", "寄件|日期", 120},
                         {"WEIGHT", "重量", 60, true, false, false, {caption("重量"), sum()}},
                         {"PIECE_NUMBER", "件数", 50, true, false, false, {caption("件数"), sum()}},
                         {"REMARK", "备注", 70, false}});
        grid.resize(600, 300);
        grid.show();
        // Without an exposed window the widths the snapshot reads would not match the laid-out
        // grid.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    ClientDataSet ds;
    DataSource source;
    DBGrid grid;
    kvtest::DialogsScope dialogs;
};

} // namespace

TEST_F(SnapshotTest, VisibleColumnsInTheUsersOrderWithTheirKindsAndWidths)
{
    // This moves WEIGHT to visual position 1, so the expected order below lists it second, ahead
    // of BILL_CODE.
    grid.columnByField(QStringLiteral("WEIGHT"))->setIndex(1); // dragged in front of the waybill number
    grid.columnByField(QStringLiteral("BILL_CODE"))->setWidth(110);
    const GridSnapshot s(grid);
    struct Expected {
        const char *field;
        const char *title;
        int width;
        CellKind kind;
    } expected[] = {{"BL_RECORD_AUDITOR", "录帐", 40, CellKind::Check},
                    {"WEIGHT", "重量", 60, CellKind::Number},
                    {"BILL_CODE", "单号", 110, CellKind::Text},
                    {"SEND_DATE", "寄件|日期", -1, CellKind::DateTime},
                    {"PIECE_NUMBER", "件数", 50, CellKind::Number}};
    ASSERT_EQ(s.columnCount(), 5) << "the hidden remark is left out";
    for (int c = 0; c < 5; ++c) {
        const SnapshotColumn &col = s.columns()[c];
        EXPECT_EQ(col.fieldName, QString::fromLatin1(expected[c].field)) << c;
        EXPECT_EQ(col.title, QString::fromUtf8(expected[c].title)) << c;
        EXPECT_EQ(col.kind, expected[c].kind) << c;
        // col.logical links a snapshot column back to the grid's own column, so every width must
        // agree with what the grid reports.
        EXPECT_EQ(col.width, grid.columnWidth(col.logical)) << c;
        // SEND_DATE's expected width is -1, so only the match with the grid's width on the
        // previous line is checked for it, not its configured 120.
        if (expected[c].width > 0) {
            EXPECT_EQ(col.width, expected[c].width) << c;
        }
    }
    // Column 3 is SEND_DATE; flatTitle turns the pipe in its two-line title into a space.
    EXPECT_EQ(GridSnapshot::flatTitle(s.columns()[3].title), QStringLiteral("寄件 日期"));
}

TEST_F(SnapshotTest, CellsAsShownAndAsTypedValues)
{
    // With REMARK hidden, snapshot columns run 0 flag, 1 bill, 2 date, 3 weight, 4 pieces; text()
    // takes the row first, then the column.
    const GridSnapshot s(grid);
    ASSERT_EQ(s.rowCount(), 3);
    // row 0: 1 | 668899000001 | 2024-06-14 09:30:00 | 81.5 | 2
    EXPECT_EQ(s.text(0, 0), QStringLiteral("1"));
    EXPECT_EQ(s.text(1, 0), QStringLiteral("0"));
    // The third row's flag was never assigned, yet its check column still reads "0".
    EXPECT_EQ(s.text(2, 0), QStringLiteral("0")) << "an empty flag is an empty box";
    EXPECT_EQ(s.text(0, 2), QStringLiteral("2024-06-14 09:30:00"));
    EXPECT_EQ(s.text(2, 3), QStringLiteral("95.25"));

    EXPECT_EQ(s.value(0, 1), QVariant(QStringLiteral("668899000001")));
    // value() keeps the field's type: a QDateTime for the date, a double for the weight, a long
    // long for the integer pieces, and a string for the flag.
    EXPECT_EQ(s.value(0, 2).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(s.value(0, 2).toDateTime(), QDateTime(QDate(2024, 6, 14), QTime(9, 30)));
    EXPECT_EQ(s.value(2, 3).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(s.value(2, 3).toDouble(), 95.25);
    EXPECT_EQ(s.value(2, 4).typeId(), QMetaType::LongLong);
    EXPECT_EQ(s.value(0, 0), QVariant(QStringLiteral("1")));

    // A row hidden in the view is no row of the snapshot.
    grid.setRowHidden(1, true);
    const GridSnapshot shown(grid);
    // Hiding view row 1 leaves two snapshot rows, renumbered so that row 1 is now the third
    // record.
    ASSERT_EQ(shown.rowCount(), 2);
    EXPECT_EQ(shown.text(1, 1), QStringLiteral("668899000003"));
}

TEST_F(SnapshotTest, FootersCarryTheGridsTextsAndTheNumbersBehindThem)
{
    const GridSnapshot s(grid);
    ASSERT_EQ(s.footerRowCount(), 2);
    // footer(row, column) uses the same snapshot column numbers as text(). A caption has text but
    // no number; count and sum cells carry both.
    EXPECT_EQ(s.footer(0, 0).text, QStringLiteral("记录数"));
    EXPECT_FALSE(s.footer(0, 0).number);
    EXPECT_EQ(s.footer(1, 0).text, QStringLiteral("3"));
    EXPECT_EQ(s.footer(1, 0).number, 3.0);
    // The weight footer's text is taken from the grid itself, so any formatting it applies is the
    // grid's own.
    EXPECT_EQ(s.footer(1, 3).text, grid.footerText(grid.columnByField(QStringLiteral("WEIGHT")), 1));
    // The weight sum is 81.5 + 120 + 95.25 = 296.75. On the next line the pieces sum is 2 + 1 + 3
    // = 6.
    EXPECT_DOUBLE_EQ(*s.footer(1, 3).number, 81.5 + 120 + 95.25);
    EXPECT_EQ(*s.footer(1, 4).number, 6.0);
    // BILL_CODE was given no footers, so its cell in a footer row has empty text and no number.
    EXPECT_TRUE(s.footer(1, 1).text.isEmpty());
    EXPECT_FALSE(s.footer(1, 1).number);

    // A grid whose footer rows show nothing has no footers to export.
    DBGrid bare;
    bare.setDataSource(&source);
    bare.setFooterRowCount(2);
    bare.setColumns({{"BILL_CODE", "单号", 90}});
    // The bare grid has two footer rows, but no column defines a footer cell, so the snapshot
    // reports no footer rows at all.
    EXPECT_EQ(GridSnapshot(bare).footerRowCount(), 0);
}
