#include "center/CenterSql.h"

#include "util/DateText.h"
#include "util/SqlText.h"

namespace kv {

QString toDateSql(const QDateTime &value)
{
    return QStringLiteral("to_date('") + formatDateTime(value) + QStringLiteral("','yyyy-mm-dd hh24:mi:ss')");
}

namespace {

// The date range and the two site conditions, after the given lead-in to the date column.
QString dateAndSiteConditions(const CenterCriteria &c, const QString &dateColumn)
{
    QString sql = dateColumn + QStringLiteral(" between ") + toDateSql(c.start) + QStringLiteral(" and ") +
                  toDateSql(c.end);
    if (!c.sendSite.isEmpty())
        sql += QStringLiteral(" and a.SEND_SITE=") + sqlQuote(c.sendSite);
    if (!c.dispatchSite.isEmpty())
        sql += QStringLiteral(" and a.DISPATCH_SITE=") + sqlQuote(c.dispatchSite);
    return sql;
}

} // namespace

QString centerEditQuery(const CenterCriteria &c)
{
    if (c.byBillCodes)
        return QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_P)*/a.* from TAB_BIG_GOODS a where 1=1") +
               QStringLiteral(" and a.bill_code in ") + c.billCodeInList;
    return QStringLiteral("Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1") +
           dateAndSiteConditions(c, QStringLiteral(" and a.SEND_DATE"));
}

AccountingQueries accountingQueries(const CenterCriteria &c, const QString &financeCenter)
{
    AccountingQueries q;
    if (c.byBillCodes) {
        q.main = QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_P)*/a.* from TAB_BIG_GOODS a where 1=1");
        q.sign = QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_P)*/a.*,b.RECORD_SITE  as SRECORD_SITE from "
                                "TAB_BIG_GOODS a  left join TAB_SIGN b on a.bill_code=b.bill_code where 1=1");
        const QString in = QStringLiteral(" and  a.bill_code in ") + c.billCodeInList;
        q.main += in;
        q.sign += in;
    } else {
        q.main = QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1");
        q.sign = QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.*,b.RECORD_SITE as SRECORD_SITE from "
                                "TAB_BIG_GOODS a  left join TAB_SIGN b on a.bill_code=b.bill_code where 1=1");
        const QString conditions = dateAndSiteConditions(c, QStringLiteral(" and  a.SEND_DATE "));
        q.main += conditions;
        q.sign += conditions;
    }
    const QString center = sqlQuote(financeCenter);
    q.main += QStringLiteral(" and exists (select /*+index(b,TAB_SIGN_I1)*/ 1 from TAB_SIGN b where "
                             "a.bill_code=b.bill_code) and nvl(BL_RECORD_AUDITOR,0)=0") +
              QStringLiteral(" and (a.send_finance_center=") + center +
              QStringLiteral(" or a.dispatch_finance_center=") + center + QStringLiteral(")");
    // Joined with the signatures, the posting mark must name its table: a signature table that
    // carries a column of the same name would make the condition ambiguous on the server.
    q.sign += QStringLiteral(" and nvl(a.BL_RECORD_AUDITOR,0)=0");
    // A waybill signed for more than once settles with its earliest signature, which the
    // accounting takes as the first row of the waybill; a signature without a date comes last.
    q.sign += QStringLiteral(" order by case when b.SIGN_DATE is null then 1 else 0 end, b.SIGN_DATE");
    return q;
}

} // namespace kv
