#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quorvane::test {

// Puts stand-in programs, and nothing else, on PATH for the length of a test.
class FakePath {
  public:
    FakePath() = default;
    FakePath(const FakePath&) = delete;
    FakePath& operator=(const FakePath&) = delete;

    // A program that writes its arguments, one a line, to `<name>.args`, then runs `then`.
    void program(const std::string& name, const std::string& then = "") {
        const std::string path =
            dir_.file(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir_.str() + "/" + name +
                                ".args\"\n" + then + "\n");
        chmod(path.c_str(), 0755);
    }
    std::string argsOf(const std::string& name) const {
        const std::string file = dir_.str() + "/" + name + ".args";
        for (int i = 0; i < 200; ++i) {  // the program runs detached
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            if (!text.str().empty()) {
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return {};
    }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    ScopedEnv path_{"PATH", dir_.str()};
};

}  // namespace quorvane::test
