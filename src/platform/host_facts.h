#pragma once

#include <string>

namespace quorvane {

// The name of this machine; "" when the system does not tell.
std::string HostName();
// The system and its release, as "Linux 6.1.0-18-amd64" or "Windows 10.0.19045".
std::string SystemName();

}  // namespace quorvane
