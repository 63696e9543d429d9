#pragma once

namespace kv {

class ClientDataSet;
class SignSites;

struct AccountingTally {
    int posted = 0;   // marked "1" and re-priced
    int unposted = 0; // no signature in the sign list, or a signing site the site list lacks
};

// The batch of batch accounting over every record of `query`, in the order the user sees them:
// a record whose waybill is in the sign list takes the signing site as DISPATCH_UNDERLING_SITE,
// is marked posted ("1") and posted at once, which runs the dataset's before-post rules.
// A refusal or error stops the run at that record and propagates; the records before it keep
// their changes, the failed one is left out of edit and current, the sort and the controls are
// restored (RowBatch).
AccountingTally postSignedRows(ClientDataSet &query, const SignSites &signs);

} // namespace kv
