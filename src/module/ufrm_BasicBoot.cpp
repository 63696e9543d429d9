/*
 * Finishes creating the base window, then points its Prop storage at the module's storage manager.
 */
#include "module/ufrm_BasicBoot.h"

namespace kv {

Tfrm_BasicBoot::Tfrm_BasicBoot(QWidget *parent) : Tfrm_Basic(parent) {}

void Tfrm_BasicBoot::FormCreate()
{
    Tfrm_Basic::FormCreate();
    Prop.setStorageManager(moduleStorageManager());
}

} // namespace kv
