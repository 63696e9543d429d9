#include "queries/Ufrm_dispGoodsQuery.h"

namespace kv {

Tfrm_dispGoodsQuery::Tfrm_dispGoodsQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_dispGoodsQuery"));
    setWindowTitle(QStringLiteral("查询派件中的大货"));
}

} // namespace kv
