/*
 * Shared fixtures for the UI tests. goodsDefs gives the six-field goods layout, and goods turns a
 * list of Good rows into a local ClientDataSet in that layout. bills and modelColumn read an order
 * back out of a dataset or a view model. Tests build data with goods and bind it to controls, then
 * compare bills(*ds) and modelColumn(...) with expected lists to check that sorts, inserts and
 * deletes reached both sides.
 */
#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <memory>
#include <ostream>

#include "data/ClientDataSet.h"
#include "support/QtPrinters.h"


namespace uitest {

struct Good {
    const char *bill;
    const char *site;
    double weight;
    int pieces;
    const char *posted; // BL_RECORD_AUDITOR as text, "" for none
};

inline kv::FieldDefs goodsDefs()
{
    using kv::FieldType;
    // String fields carry a size, such as 20 for BILL_CODE, which a bound DBEdit uses as its
    // maximum length; the other types take none.
    return {{QStringLiteral("BILL_CODE"), FieldType::String, 20},
            {QStringLiteral("DISPATCH_SITE"), FieldType::String, 30},
            {QStringLiteral("WEIGHT"), FieldType::Float},
            {QStringLiteral("PIECE_NUMBER"), FieldType::Integer},
            {QStringLiteral("BL_RECORD_AUDITOR"), FieldType::Decimal},
            {QStringLiteral("REMARK"), FieldType::Memo}};
}

// A local dataset of big-goods rows, with no pending changes.
inline std::unique_ptr<kv::ClientDataSet> goods(std::initializer_list<Good> rows)
{
    auto ds = std::make_unique<kv::ClientDataSet>();
    ds->setObjectName(QStringLiteral("cdsGoods"));
    ds->createDataSet(goodsDefs());
    for (const Good &g : rows) {
        ds->append();
        ds->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QString::fromUtf8(g.bill));
        ds->fieldByName(QStringLiteral("DISPATCH_SITE"))->setAsString(QString::fromUtf8(g.site));
        ds->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(g.weight);
        ds->fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(g.pieces);
        // An empty posted text leaves BL_RECORD_AUDITOR unassigned in that row.
        if (*g.posted)
            ds->fieldByName(QStringLiteral("BL_RECORD_AUDITOR"))->setAsString(QString::fromUtf8(g.posted));
        ds->post();
    }
    // Merging the log makes the appended rows the baseline, and first() leaves the cursor on the
    // first row, which bound controls then show.
    ds->mergeChangeLog();
    ds->first();
    return ds;
}

// The bill codes in the dataset's order.
inline QStringList bills(kv::DataSet &ds)
{
    QStringList out;
    // Reads by record position through valueAt, so the dataset's cursor and state are not touched
    // and the list follows the dataset's current order.
    const int f = ds.fieldByName(QStringLiteral("BILL_CODE"))->index();
    for (int r = 0; r < ds.recordCount(); ++r)
        out << kv::valueToText(ds.valueAt(r, f));
    return out;
}

// One column of a model as its display texts.
inline QStringList modelColumn(const QAbstractItemModel &m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column)).toString();
    return out;
}

} // namespace uitest
