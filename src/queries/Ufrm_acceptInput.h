#pragma once

#include "module/ufrm_BasicBoot.h"

namespace kv {

// Big goods by dispatching site.
class Tfrm_acceptInput : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_acceptInput(QWidget *parent = nullptr);
};

} // namespace kv
