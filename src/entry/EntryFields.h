#pragma once

#include "data/FieldRefs.h"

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
    thread_local FieldRefs fields{{
        QStringLiteral("ACCEPT_ADDRESS"), QStringLiteral("BIG_GOODS_FEE"), QStringLiteral("BILL_CODE"),
        QStringLiteral("BL_RECORD_AUDITOR"), QStringLiteral("Big_Goods_Type"), QStringLiteral("CENTER_ACCEPT_FEE"),
        QStringLiteral("DISPATCH_FEE"), QStringLiteral("DISPATCH_FINANCE_CENTER"), QStringLiteral("DISPATCH_POUNDAGE"),
        QStringLiteral("DISPATCH_SITE"), QStringLiteral("DISPATCH_UNDERLING_SITE"), QStringLiteral("PIECE_NUMBER"),
        QStringLiteral("REGISTER_DATE"), QStringLiteral("REGISTER_MAN"), QStringLiteral("REGISTER_SITE"),
        QStringLiteral("REMARK"), QStringLiteral("SEND_DATE"), QStringLiteral("SEND_FINANCE_CENTER"),
        QStringLiteral("SEND_POUNDAGE"), QStringLiteral("SEND_SITE"), QStringLiteral("WEIGHT")}};
    return fields.field(rec, which);
}

} // namespace kv
