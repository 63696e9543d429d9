#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

// What the criteria panel of the center edit and batch accounting windows asks for: a list of
// waybill numbers, or a range of sending dates optionally narrowed to one sending and one
// dispatch site.
struct CenterCriteria {
    bool byBillCodes = false;
    QString billCodeInList;  // "('a','b')", from the input list, already quoted
    QDateTime start;         // the values of the date boxes, as checked
    QDateTime end;
    QString sendSite;        // the site boxes' texts as typed; empty adds no condition
    QString dispatchSite;
};

// "to_date('2024-05-20 00:00:00','yyyy-mm-dd hh24:mi:ss')": the date in the mask's own form,
// whatever the workstation shows.
QString toDateSql(const QDateTime &value);

// The query of the center edit window. Site texts enter as quoted literals.
QString centerEditQuery(const CenterCriteria &criteria);

// The two queries of batch accounting: the signed-for, not yet posted records of the center's
// finance center (main), and the not yet posted records of the same criteria left-joined with
// their signatures, SRECORD_SITE being the site that recorded the signature (sign).
struct AccountingQueries {
    QString main;
    QString sign;
};
AccountingQueries accountingQueries(const CenterCriteria &criteria, const QString &financeCenter);

} // namespace kv
