#include "queries/Ufrm_biggoodQuery.h"

namespace kv {

Tfrm_biggoodQuery::Tfrm_biggoodQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_biggoodQuery"));
    setWindowTitle(QStringLiteral("寄件大货查询"));
}

} // namespace kv
