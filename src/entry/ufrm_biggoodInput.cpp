#include "entry/ufrm_biggoodInput.h"

namespace kv {

Tfrm_biggoodInput::Tfrm_biggoodInput(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_biggoodInput"));
    setWindowTitle(QStringLiteral("大货录单"));
}

void Tfrm_biggoodInput::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_price = PriceFunction::fromHost();
}

} // namespace kv
