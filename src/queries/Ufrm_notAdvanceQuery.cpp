#include "queries/Ufrm_notAdvanceQuery.h"

namespace kv {

Tfrm_notAdvanceQuery::Tfrm_notAdvanceQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_notAdvanceQuery"));
    setWindowTitle(QStringLiteral("大货未入预付款查询"));
}

} // namespace kv
