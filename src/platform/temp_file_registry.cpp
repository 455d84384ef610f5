#include "platform/temp_file_registry.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/failure.h"

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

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

void removeFile(const char* path) noexcept {
#ifdef _WIN32
    std::remove(path);
#else
    unlink(path);
#endif
}

extern "C" void removeAndDie(int signal) {
    RemoveRegisteredTempFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void RegisterTempFile(const std::string& path) {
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
        if (slot.state.load() == kInUse && path == slot.path) {
            slot.state.store(kFree);
            return;
        }
    }
}

void RemoveRegisteredTempFiles() noexcept {
    for (Slot& slot : slots) {
        int expected = kInUse;
        if (slot.state.compare_exchange_strong(expected, kFilling)) {
            removeFile(slot.path);
            slot.state.store(kFree);
        }
    }
}

CleanupSignalsHeld::CleanupSignalsHeld() {
#ifndef _WIN32
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
#endif
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
#endif
}

void RemoveTempFilesOnSignals() {
    int signals[] = {SIGINT, SIGTERM,
#ifdef SIGHUP
                     SIGHUP
#endif
    };
    for (int signal : signals) {
        if (std::signal(signal, removeAndDie) == SIG_IGN) {
            std::signal(signal, SIG_IGN);
        }
    }
}

}  // namespace quorvane
