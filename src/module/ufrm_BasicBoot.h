#pragma once

#include "module/IniPropStorage.h"
#include "module/ufrm_Basic.h"

namespace kv {

// The base of the nine work windows: the base window tied to the module's settings file.
class Tfrm_BasicBoot : public Tfrm_Basic {
    Q_OBJECT
public:
    explicit Tfrm_BasicBoot(QWidget *parent = nullptr);

    PropStorage Prop;

protected:
    void FormCreate() override;
};

} // namespace kv
