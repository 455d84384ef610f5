/*
 * Keeps the paths of temporary files in a fixed table of slots, so they can be removed at exit or
 * from a signal handler. Each slot moves from free to filling to in use and back; taking the
 * filling state by compare-exchange lets registration and removal claim a slot without a lock.
 * CreateRegisteredFile creates and registers with termination signals held, and removeAndDie
 * removes every registered file before raising the signal again with its default action.
 */
#include "platform/temp_file_registry.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/failure.h"
#include "platform/signals.h"
#include "platform/unique_file.h"

namespace quorvane {

namespace {

// Fixed slots, so a signal handler can walk them without locks or allocation.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathBytes];
};

Slot slots[kSlots];

extern "C" void removeAndDie(int signal) {
    RemoveRegisteredTempFiles();
    // Resetting to the default before raising makes the second delivery end the process by that
    // signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void RegisterTempFile(const std::string& path) {
    // The bound leaves room for the terminating null: a 4095-byte path fits, one of 4096 does not.
    if (path.size() >= kPathBytes) {
        throw Failure(errnum::kPathNotFound, "Path too long: " + path);
    }
    for (Slot& slot : slots) {
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state.store(kInUse);
            return;
        }
    }
    throw Failure(errnum::kInvalidCall, "Too many workbooks are being written at once");
}

void UnregisterTempFile(const std::string& path) {
    for (Slot& slot : slots) {
        // Only the first in-use slot with an equal path is freed; the file itself is left alone.
        if (slot.state.load() == kInUse && path == slot.path) {
            slot.state.store(kFree);
            return;
        }
    }
}

std::string CreateRegisteredFile(const std::string& prefix, const std::string& suffix) {
    // A signal between the creation and the registration would leave the file behind.
    const TerminationSignalsHeld held;
    std::string path = CreateUniqueFile(prefix, suffix);
    try {
        RegisterTempFile(path);
    } catch (...) {
        // A file that could not be registered is removed before the failure goes on to the caller.
        RemoveFileNow(path.c_str());
        throw;
    }
    return path;
}

void RemoveRegisteredFile(const std::string& path) noexcept {
    RemoveFileNow(path.c_str());
    UnregisterTempFile(path);
}

void RemoveRegisteredTempFiles() noexcept {
    for (Slot& slot : slots) {
        int expected = kInUse;
        // Claiming the slot as filling keeps a concurrent registration or removal off it while its
        // file is deleted.
        if (slot.state.compare_exchange_strong(expected, kFilling)) {
            RemoveFileNow(slot.path);
            slot.state.store(kFree);
        }
    }
}

void RemoveTempFilesOnSignals() {
    HandleTerminationSignals(removeAndDie);
}

}  // namespace quorvane
