#include "center/Ufrm_CenterRecord.h"

namespace kv {

Tfrm_CenterRecord::Tfrm_CenterRecord(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_CenterRecord"));
    setWindowTitle(QStringLiteral("大货批量录帐"));
}

void Tfrm_CenterRecord::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_price = PriceFunction::fromHost();
}

} // namespace kv
