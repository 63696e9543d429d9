/*
 * Generates big-goods rows in memory for the grid benchmarks. The constructor only records how
 * many rows to make, and the rows are built in doOpen, which fills the field definitions and the
 * row vector when the set is opened. defs() is static, so benchmarks can build column lists
 * without opening a set. A fixed-seed generator drives every value, so each open yields the same
 * rows in the same order and timings compare across runs.
 */
#pragma once

// 200,000 rows of the big-goods record in memory, for the grid benchmarks. Shared by the micro
// benchmarks and the scenario runner.
#include <QDateTime>

#include "data/DataSet.h"

namespace kvbench {

class BigGoodsRows : public kv::DataSet {
public:
    explicit BigGoodsRows(int rows) : m_rows(rows) {}

    // This order is the column order. doOpen lists each row's values by position, so adding or
    // moving a field here needs the same change there.
    static kv::FieldDefs defs()
    {
        using kv::FieldType;
        const auto s = [](const char *n, int size) { return kv::FieldDef{QString::fromLatin1(n), FieldType::String, size}; };
        const auto f = [](const char *n, FieldType t) { return kv::FieldDef{QString::fromLatin1(n), t, 0}; };
        return {s("BILL_CODE", 20), f("SEND_DATE", FieldType::DateTime), f("WEIGHT", FieldType::Float),
                f("PIECE_NUMBER", FieldType::Integer), s("ACCEPT_ADDRESS", 100), s("DISPATCH_SITE", 30),
                s("SEND_SITE", 30), s("REGISTER_MAN", 30), s("SEND_FINANCE_CENTER", 30),
                s("DISPATCH_FINANCE_CENTER", 30), s("DISPATCH_UNDERLING_SITE", 30), f("DISPATCH_FEE", FieldType::Float),
                f("BIG_GOODS_FEE", FieldType::Float), f("SAVE_DATE", FieldType::DateTime),
                f("REGISTER_DATE", FieldType::DateTime), s("REGISTER_SITE", 30), s("REMARK", 100),
                f("DISPATCH_POUNDAGE", FieldType::Float), f("SEND_POUNDAGE", FieldType::Float),
                f("CENTER_ACCEPT_FEE", FieldType::Float), f("BILL_CODE_SUB", FieldType::Memo),
                f("BL_RECORD_AUDITOR", FieldType::Decimal), s("Big_Goods_Type", 10)};
    }

protected:
    void doOpen(kv::FieldDefs &defs, QVector<kv::Row> &rows) override
    {
        defs = BigGoodsRows::defs();
        // Site and center names come from small tables and are shared between rows, as the
        // texts of a real result set repeat.
        QVector<QString> sites, centers;
        for (int i = 0; i < 300; ++i)
            sites << QStringLiteral("网点%1").arg(i, 3, 10, QLatin1Char('0'));
        for (int i = 0; i < 37; ++i)
            centers << QStringLiteral("财务中心%1").arg(i);
        const QString types[] = {QStringLiteral("超重"), QStringLiteral("超长"), QStringLiteral("超体积")};
        const QString blank = QStringLiteral(" ");
        const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
        // Fixed seed with linear congruential steps: every open produces identical rows.
        quint32 seed = 12345;
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        rows.reserve(m_rows);
        for (int i = 0; i < m_rows; ++i) {
            // Shifting out the low eight bits drops the generator's least random bits and leaves a
            // and b below 2^24. a drives the dispatch site, weight, pieces, send time and dispatch
            // center. b drives the send site, fees, send center and type.
            const quint32 a = next() >> 8, b = next() >> 8;
            const QString &dispatch = sites[a % 300];
            const QString &send = sites[b % 300];
            // a%47000 gives weights of 30.00 to 499.99. b%2000 gives fees of 5.0 to 204.9. Send
            // times fall within 30 days of start.
            const double weight = 30.0 + (a % 47000) / 100.0;
            const double fee = 5.0 + (b % 2000) / 10.0;
            const QDateTime sent = start.addSecs(qint64(a % (30 * 86400)));
            // The code is always 12 digits, from 880000000000 up to at most 980000199998 for
            // 200,000 rows. A blank space fills the address and remark, and a null QVariant fills
            // the memo field.
            rows.append({QString::number(880000000000LL + (qint64(b) * 7919) % 100000000000LL + i), sent, weight,
                         qlonglong(1 + a % 5), blank, dispatch, send, QStringLiteral("张三"), centers[b % 37],
                         centers[a % 37], dispatch, fee / 2, fee, sent.addSecs(3600), sent, send, blank, 0.0, 0.0,
                         fee * 0.8, QVariant(), double(a % 2), types[b % 3]});
        }
    }

private:
    // The number of rows doOpen generates. The row vector is reserved to it, so the fill allocates
    // once.
    int m_rows;
};

// The entry window's grid columns with the query windows' sum footers, for the grid benchmarks.
inline const char *const kSumFields[] = {"WEIGHT", "PIECE_NUMBER", "BIG_GOODS_FEE", "CENTER_ACCEPT_FEE"};

} // namespace kvbench
