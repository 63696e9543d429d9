/*
 * Maps each staged-record field the entry rules use to its column name, and turns a name into the
 * dataset's Field through a per-thread cache of lookups.
 */
#pragma once

#include "data/FieldRefs.h"

namespace kv {

// The staged record's fields the entry rules of both windows use.
namespace EntryField {
// A new field goes into this enum and into kEntryFields at the same position, because the table is
// checked against the enum's order below.
enum Name {
    AcceptAddress,
    BigGoodsFee,
    BillCode,
    RecordAuditor,
    BigGoodsType,
    CenterAcceptFee,
    DispatchFee,
    DispatchFinanceCenter,
    DispatchPoundage,
    DispatchSite,
    DispatchUnderlingSite,
    PieceNumber,
    RegisterDate,
    RegisterMan,
    RegisterSite,
    Remark,
    SendDate,
    SendFinanceCenter,
    SendPoundage,
    SendSite,
    Weight,
};
} // namespace EntryField

// These strings are the dataset column names the lookup searches for. Big_Goods_Type keeps its
// mixed case as written.
inline constexpr FieldName<EntryField::Name> kEntryFields[] = {
    {EntryField::AcceptAddress, "ACCEPT_ADDRESS"},
    {EntryField::BigGoodsFee, "BIG_GOODS_FEE"},
    {EntryField::BillCode, "BILL_CODE"},
    {EntryField::RecordAuditor, "BL_RECORD_AUDITOR"},
    {EntryField::BigGoodsType, "Big_Goods_Type"},
    {EntryField::CenterAcceptFee, "CENTER_ACCEPT_FEE"},
    {EntryField::DispatchFee, "DISPATCH_FEE"},
    {EntryField::DispatchFinanceCenter, "DISPATCH_FINANCE_CENTER"},
    {EntryField::DispatchPoundage, "DISPATCH_POUNDAGE"},
    {EntryField::DispatchSite, "DISPATCH_SITE"},
    {EntryField::DispatchUnderlingSite, "DISPATCH_UNDERLING_SITE"},
    {EntryField::PieceNumber, "PIECE_NUMBER"},
    {EntryField::RegisterDate, "REGISTER_DATE"},
    {EntryField::RegisterMan, "REGISTER_MAN"},
    {EntryField::RegisterSite, "REGISTER_SITE"},
    {EntryField::Remark, "REMARK"},
    {EntryField::SendDate, "SEND_DATE"},
    {EntryField::SendFinanceCenter, "SEND_FINANCE_CENTER"},
    {EntryField::SendPoundage, "SEND_POUNDAGE"},
    {EntryField::SendSite, "SEND_SITE"},
    {EntryField::Weight, "WEIGHT"},
};
// Compile-time check through inEnumOrder, so a table row out of step with the enum stops the build
// instead of returning the wrong field.
static_assert(inEnumOrder(kEntryFields));

// The field of a staged record, looked up once per layout of its dataset.
inline Field *entryField(const DataSet &rec, EntryField::Name which)
{
    // Being thread_local, each thread builds its own FieldRefs on its first call, and the cached
    // lookups are never shared between threads.
    thread_local FieldRefs fields(kEntryFields);
    return fields.field(rec, which);
}

} // namespace kv
