#pragma once

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <string>

#include "support/temp_dir.h"

namespace quorvane::test {

// A fresh folder that holds any file time: a small tmpfs mounted on it when the test may
// mount (as root), else the plain temporary folder, which may clamp far times.
class TmpfsDir {
  public:
#ifdef _WIN32
    TmpfsDir() : mounted_(false) {}
#else
    TmpfsDir() : mounted_(::mount("tmpfs", dir_.str().c_str(), "tmpfs", 0, "size=1m") == 0) {}
    ~TmpfsDir() {
        if (mounted_) {
            ::umount2(dir_.str().c_str(), MNT_DETACH);
        }
    }
#endif
    TmpfsDir(const TmpfsDir&) = delete;
    TmpfsDir& operator=(const TmpfsDir&) = delete;

    const TempDir& dir() const {
        return dir_;
    }
    bool mounted() const {
        return mounted_;
    }

  private:
    TempDir dir_;
    bool mounted_;
};

}  // namespace quorvane::test
