#pragma once

#include "data/NamedFields.h"

namespace kv {

// The staged record's fields the entry rules of both windows use.
namespace EntryField {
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

// The field of a staged record, looked up once per layout of its dataset.
inline Field *entryField(const DataSet &rec, EntryField::Name which)
{
    thread_local NamedFields fields{
        "ACCEPT_ADDRESS",          "BIG_GOODS_FEE", "BILL_CODE",     "BL_RECORD_AUDITOR",     "Big_Goods_Type",
        "CENTER_ACCEPT_FEE",       "DISPATCH_FEE",  "DISPATCH_FINANCE_CENTER", "DISPATCH_POUNDAGE", "DISPATCH_SITE",
        "DISPATCH_UNDERLING_SITE", "PIECE_NUMBER",  "REGISTER_DATE", "REGISTER_MAN",          "REGISTER_SITE",
        "REMARK",                  "SEND_DATE",     "SEND_FINANCE_CENTER", "SEND_POUNDAGE",   "SEND_SITE",
        "WEIGHT"};
    return fields.get(rec, which);
}

} // namespace kv
