#pragma once

#include <QDateTime>
#include <QStringList>

#include "entry/BigGoodsUpload.h"

namespace kv {

class ClientDataSet;
class DataSet;

// What the center entry's upload does differently from the site entry's, as plain functions
// for the shared upload steps: the first-scan lookup at the one distribution center, the record
// the server receives ("代理录入" in place of the address), the signed-for marker as the only
// marker that holds a record back, and the endings of the result message.
namespace CenterEntryUpload {

// The address every record uploaded by the center carries on the server.
extern const char *const kProxyEntry;
// The one scan site whose scans count in the center's first-scan lookup.
extern const char *const kScanSite;

// The first-scan query of one batch: per waybill the earliest arrival or departure scan at the
// distribution center. Every number goes in as a quoted literal.
QString firstScanQuery(const QStringList &billCodes);

// Only the signed-for marker keeps a record out of the upload (and in the store).
bool heldBack(const QString &address);

// The shared upload steps with the center's differences.
BigGoodsUpload::Profile profile();

// "详细：保存成功 S,保存失败F条." after an apply that returned (or failed with nothing left
// pending); without the final period after a failed apply that left records pending.
QString resultText(const BigGoodsUpload::Outcome &outcome);
// What else the clerk must know after the upload: each refused waybill with the server's
// reason, and the error of a failed apply. Empty when there is nothing to tell.
QString problemsText(const BigGoodsUpload::Outcome &outcome);

} // namespace CenterEntryUpload
} // namespace kv
