/*
 * Builds, for the grid export tests, a shown work window whose data view frame displays a
 * generated client data set laid out like the center query. The constructor fills the set row by
 * row from the static bill, sent and weight helpers and index patterns, then merges the change
 * log. It then builds the window, binds the grid to the set and sets the columns, with sum footers
 * under weight, pieces and fee. Finally it waits until the window is exposed. Tests read the grid
 * back through grid(), snapshot() and footerText().
 */
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "support/QtPrinters.h"
#include "ui/GridSnapshot.h"

namespace exporttest {

// A work window's grid as the exports meet it: the data view frame, shown (so it has set up its
// record-count footer), with the center query's kind of columns over `rows` generated big-goods
// rows of 2024-06-15.
class GridWindow {
public:
    static constexpr const char *kCaption = "中心大货查询";

    explicit GridWindow(int rows)
    {
        using kv::FieldType;
        ds.createDataSet({{QStringLiteral("BL_RECORD_AUDITOR"), FieldType::String, 1},
                          {QStringLiteral("BILL_CODE"), FieldType::String, 20},
                          {QStringLiteral("SEND_DATE"), FieldType::DateTime},
                          {QStringLiteral("WEIGHT"), FieldType::Float},
                          {QStringLiteral("PIECE_NUMBER"), FieldType::Integer},
                          {QStringLiteral("DISPATCH_SITE"), FieldType::String, 30},
                          {QStringLiteral("BIG_GOODS_FEE"), FieldType::Float},
                          {QStringLiteral("REMARK"), FieldType::String, 50}});
        const QString sites[] = {QStringLiteral("上海闵行区"), QStringLiteral("杭州西湖区"), QStringLiteral("南京鼓楼区")};
        for (int i = 0; i < rows; ++i) {
            ds.append();
            // Values cycle by row index: odd rows get auditor 1, pieces run 1 to 3, the site
            // cycles over three names and the fee over 45 to 49. For example, row 4 gets auditor
            // 0, 2 pieces, the second site and fee 49.
            field("BL_RECORD_AUDITOR")->setAsString(i % 2 ? QStringLiteral("1") : QStringLiteral("0"));
            field("BILL_CODE")->setAsString(bill(i));
            field("SEND_DATE")->setAsDateTime(sent(i));
            field("WEIGHT")->setAsFloat(weight(i));
            field("PIECE_NUMBER")->setAsInteger(1 + i % 3);
            field("DISPATCH_SITE")->setAsString(sites[i % 3]);
            field("BIG_GOODS_FEE")->setAsFloat(45 + i % 5);
            field("REMARK")->setAsString(QStringLiteral("不打印"));
            ds.post();
        }
        // The change log is merged, and first() leaves the set on the first generated row.
        ds.mergeChangeLog();
        ds.first();

        window = new QWidget;
        window->setObjectName(QStringLiteral("frm_CenterQuery"));
        window->setWindowTitle(QString::fromUtf8(kCaption));
        auto *layout = new QVBoxLayout(window);
        view = new kv::TDataView(window);
        view->setObjectName(QStringLiteral("DataView1"));
        layout->addWidget(view);
        view->DS->setDataSet(&ds);
        // Weight, pieces and fee get a static caption in the first footer row and a sum under it.
        const kv::GridFooter sum{Qt::AlignRight, kv::FooterValueType::Sum, {}};
        const auto caption = [](const char *t) {
            return kv::GridFooter{Qt::AlignCenter, kv::FooterValueType::StaticText, QString::fromUtf8(t)};
        };
        view->DataViewGrid->setColumns({
            {"BL_RECORD_AUDITOR", "录帐", 60, true, true, true},
            {"BILL_CODE", "单号", 60},
            {"SEND_DATE", "寄件日期", 120},
            {"WEIGHT", "重量", 60, true, false, false, {caption("重量"), sum}},
            {"PIECE_NUMBER", "件数", 60, true, false, false, {caption("件数"), sum}},
            {"DISPATCH_SITE", "派件站点", 60},
            {"BIG_GOODS_FEE", "大货费", 60, true, false, false, {caption("大货费"), sum}},
            {"REMARK", "备注", 67, false},
        });
        // The window is resized, shown and waited on before the constructor returns, so each test
        // starts with a grid already on screen.
        window->resize(900, 500);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The window goes first, while the rows it shows are still there (a host that took it in may
    // have deleted it already).
    ~GridWindow() { delete window.data(); }
    GridWindow(const GridWindow &) = delete;
    GridWindow &operator=(const GridWindow &) = delete;

    // bill(i) counts up from a fixed base, sent(i) adds one minute per row from 8:00, and
    // weight(i) repeats every seven rows in half steps from 80 to 83. For example, row 9 weighs
    // 81.0 and was sent at 8:09.
    static QString bill(int i) { return QString::number(668899100000LL + i); }
    static QDateTime sent(int i) { return QDateTime(QDate(2024, 6, 15), QTime(8, 0)).addSecs(60 * i); }
    static double weight(int i) { return 80 + (i % 7) * 0.5; }

    kv::DBGrid *grid() const { return view->DataViewGrid; }
    kv::GridSnapshot snapshot() const { return kv::GridSnapshot(*grid()); }
    // The footer text the grid shows under a column (row 1: the sums and the count).
    QString footerText(const char *field, int row = 1) const
    {
        // The column is found by its field name, and row picks the footer line, so row 1 reads the
        // sums under weight, pieces and fee.
        return grid()->footerText(grid()->columnByField(QString::fromLatin1(field)), row);
    }

    kv::ClientDataSet ds;
    // A QPointer, so the destructor deletes nothing once the host has already deleted the window.
    QPointer<QWidget> window;
    kv::TDataView *view = nullptr;

private:
    kv::Field *field(const char *name) { return ds.fieldByName(QString::fromLatin1(name)); }
};

} // namespace exporttest
