#include "queries/Ufrm_CenterQuery.h"

namespace kv {

Tfrm_CenterQuery::Tfrm_CenterQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_CenterQuery"));
    setWindowTitle(QStringLiteral("中心大货查询"));
}

void Tfrm_CenterQuery::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_price = PriceFunction::fromHost();
}

} // namespace kv
