#include "center/Ufrm_CenterEdit.h"

namespace kv {

Tfrm_CenterEdit::Tfrm_CenterEdit(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_CenterEdit"));
    setWindowTitle(QStringLiteral("中心大货编辑"));
}

void Tfrm_CenterEdit::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_price = PriceFunction::fromHost();
}

} // namespace kv
