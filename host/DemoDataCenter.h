#pragma once

namespace kv {

struct HostSettings;

// The demo's transfer-center login: a clerk of the Shanghai distribution center, who enters big
// goods on behalf of the sites that sent them (the center entry window).
void applyDemoCenterLogin(HostSettings &settings);

} // namespace kv
