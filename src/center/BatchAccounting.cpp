#include "center/BatchAccounting.h"

#include "center/CenterFees.h"
#include "center/RowBatch.h"
#include "data/ClientDataSet.h"

namespace kv {

namespace {

// The posting mark is a number on the server: it is read as one, without a text made and
// parsed for every record; a mark of another type is read through its text.
bool markedPosted(const Field *mark)
{
    if (mark->dataType() == FieldType::Integer)
        return mark->asInteger() == 1;
    return mark->asString() == QLatin1String("1");
}

} // namespace

AccountingTally postSignedRows(ClientDataSet &query, const SignSites &signs)
{
    AccountingTally tally;
    if (!query.active())
        return tally;
    RowBatch batch(query);
    Field *bill = query.fieldByName(QStringLiteral("BILL_CODE"));
    Field *underling = query.fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"));
    Field *mark = query.fieldByName(QStringLiteral("BL_RECORD_AUDITOR"));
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
        mark->setAsInteger(1); // a text mark takes it as "1"
        query.post();
        if (markedPosted(mark))
            ++tally.posted;
        else
            ++tally.unposted;
    }
    return tally;
}

} // namespace kv
