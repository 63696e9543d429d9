#include <QString>

#include "ui/Dialogs.h"

// The module's single entry point. The window table grows as the windows are written.
extern "C" __attribute__((visibility("default"))) void exec(void *, void *, void *, int, const char *)
{
    kv::Dialogs::show(QStringLiteral("详细：此窗体不存在！"), QStringLiteral("DLL调用"), kv::Dialogs::Icon::Stop);
}
