#pragma once

#include <string>
#include <vector>

namespace quorvane {
class ObjectFactory;
}

namespace quorvane::test {

// What a run of the command line gave: its exit status, its output and its errors.
struct ListRun {
    int code = -1;
    std::string out, err;
};

// Runs the command line in this process, as not on a terminal.
ListRun RunList(const std::vector<std::string>& args, const ObjectFactory* factory = nullptr);

}  // namespace quorvane::test
