#pragma once

#include "module/ufrm_BasicBoot.h"

namespace kv {

// Big goods whose fee no prepayment covers yet.
class Tfrm_notAdvanceQuery : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_notAdvanceQuery(QWidget *parent = nullptr);
};

} // namespace kv
