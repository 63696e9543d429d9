/*
 * Fills the login settings with a fixed clerk of the Shanghai distribution center, which is also
 * the owner site, and marks the login online.
 */
#include "DemoDataCenter.h"

#include "HostSettings.h"

namespace kv {

void applyDemoCenterLogin(HostSettings &settings)
{
    settings.employeeName = QStringLiteral("李振华");
    settings.employeeCode = QStringLiteral("0219102");
    settings.site = QStringLiteral("上海分拨中心");
    settings.ownerSite = QStringLiteral("上海分拨中心");
    settings.financeCenter = QStringLiteral("上海财务中心");
    settings.online = true;
}

} // namespace kv
