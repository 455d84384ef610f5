/*
 * Reads the calling thread's voluntary context switches from getrusage; a failing call gives no
 * count.
 */
#include "platform/thread_waits.h"

#include <sys/resource.h>

namespace quorvane {

std::optional<std::uint64_t> ThreadWaitCount() {
    struct rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(usage.ru_nvcsw);
}

}  // namespace quorvane
