/*
 * Reads the host's node name, and the system name joined to its release, from uname; each gives
 * empty text when uname fails.
 */
#include <sys/utsname.h>

#include "platform/host_facts.h"

namespace quorvane {

std::string HostName() {
    struct utsname name {};
    return ::uname(&name) == 0 ? name.nodename : "";
}

std::string SystemName() {
    struct utsname name {};
    return ::uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : "";
}

}  // namespace quorvane
