#pragma once

#include "module/ufrm_BasicBoot.h"

namespace kv {

// Big goods by sending site.
class Tfrm_biggoodQuery : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_biggoodQuery(QWidget *parent = nullptr);
};

} // namespace kv
