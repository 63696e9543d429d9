#include "queries/Ufrm_acceptInput.h"

namespace kv {

Tfrm_acceptInput::Tfrm_acceptInput(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_acceptInput"));
    setWindowTitle(QStringLiteral("派件大货查询"));
}

} // namespace kv
