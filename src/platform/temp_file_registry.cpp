#include "platform/temp_file_registry.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/failure.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <random>

#include "platform/windows/windows_path.h"
#else
#include <fcntl.h>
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

std::string CreateRegisteredFile(const std::string& prefix, const std::string& suffix) {
    // A signal between the creation and the registration would leave the file behind.
    const CleanupSignalsHeld held;
#ifdef _WIN32
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string path;
    for (int attempt = 0;; ++attempt) {
        path = prefix;
        for (int i = 0; i < 6; ++i) {
            path += kCharacters[random() % (sizeof kCharacters - 1)];
        }
        path += suffix;
        // _O_EXCL, as the C runtime's fopen ignores "x".
        const int fd =
            _wopen(toWide(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            _close(fd);
            break;
        }
        if (errno != EEXIST || attempt == 100) {
            throw std::system_error(errno, std::generic_category());
        }
    }
#else
    std::string path = prefix + "XXXXXX" + suffix;
    const int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    close(fd);
#endif
    try {
        RegisterTempFile(path);
    } catch (...) {
        removeFile(path.c_str());
        throw;
    }
    return path;
}

void RemoveRegisteredFile(const std::string& path) noexcept {
    removeFile(path.c_str());
    UnregisterTempFile(path);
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
