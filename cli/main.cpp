#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "list_command.h"
#include "platform/standard_output.h"
#include "platform/temp_file_registry.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    // An interrupted run leaves no unfinished workbook behind.
    quorvane::RemoveTempFilesOnSignals();
    // A list sent to standard output keeps its bytes, CR LF of CSV included.
    quorvane::SetStandardOutputBinary();
    std::vector<std::string> args(argv + 1, argv + argc);
    return quorvane::RunListCommand(args, std::cout, std::cerr, quorvane::IsTerminal(stderr),
                                    nullptr, quorvane::IsTerminal(stdout));
}
