#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

// How many times the calling thread has given up the processor to wait for something (a
// disk, the network, a lock): a count that grows across a folder read says the read waited
// on its device. Nothing where the system does not count.
std::optional<std::uint64_t> ThreadWaitCount();

}  // namespace quorvane
