// Local time without a file system check per conversion.
//
// With TZ unset, glibc looks at /etc/localtime again (a stat and often a re-read) every time
// local time is worked out, and Qt works it out for every local date-time it makes: reading
// 200,000 rows with three dates each then spends seconds in the kernel. Naming the same zone
// file in TZ lets glibc read it once. A TZ the user set is left alone.
#include <cstdlib>
#include <ctime>

namespace {

__attribute__((constructor)) void fixLocalTimeZone()
{
    if (!std::getenv("TZ")) {
        setenv("TZ", ":/etc/localtime", 0);
        tzset();
    }
}

} // namespace
