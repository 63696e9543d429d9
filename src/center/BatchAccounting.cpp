#include "center/BatchAccounting.h"

#include "center/CenterFees.h"
#include "center/RowBatch.h"
#include "data/ClientDataSet.h"

namespace kv {

AccountingTally postSignedRows(ClientDataSet &query, const SignSites &signs)
{
    AccountingTally tally;
    if (!query.active())
        return tally;
    RowBatch batch(query);
    Field *bill = query.fieldByName(QStringLiteral("BILL_CODE"));
    Field *underling = query.fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"));
    Field *mark = query.fieldByName(QStringLiteral("BL_RECORD_AUDITOR"));
    const QString posted = QStringLiteral("1");
    for (int i = 0; i < batch.size(); ++i) {
        if (!batch.moveTo(i))
            continue;
        const QString *site = signs.find(bill->asString());
        if (!site) {
            ++tally.unposted;
            continue;
        }
        query.edit();
        underling->setAsString(*site);
        mark->setAsString(posted);
        query.post();
        if (mark->asString() == posted)
            ++tally.posted;
        else
            ++tally.unposted;
    }
    return tally;
}

} // namespace kv
