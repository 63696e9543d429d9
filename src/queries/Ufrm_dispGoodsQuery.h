#pragma once

#include "module/ufrm_BasicBoot.h"

namespace kv {

// Big goods on dispatch.
class Tfrm_dispGoodsQuery : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_dispGoodsQuery(QWidget *parent = nullptr);
};

} // namespace kv
