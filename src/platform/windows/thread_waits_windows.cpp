#include "platform/thread_waits.h"

namespace quorvane {

// Windows keeps no such count per thread.
std::optional<std::uint64_t> ThreadWaitCount() {
    return std::nullopt;
}

}  // namespace quorvane
