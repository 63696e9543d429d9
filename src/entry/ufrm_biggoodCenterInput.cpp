#include "entry/ufrm_biggoodCenterInput.h"

namespace kv {

Tfrm_biggoodCenterInput::Tfrm_biggoodCenterInput(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_biggoodCenterInput"));
    setWindowTitle(QStringLiteral("大货中心代理录入"));
}

void Tfrm_biggoodCenterInput::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_price = PriceFunction::fromHost();
}

} // namespace kv
