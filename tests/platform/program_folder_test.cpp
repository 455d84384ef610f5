/*
 * Checks that ProgramDataFolder returns the given program folder when one of the program's own
 * files lies beside it. Failing that, it returns the installed share/quorvane folder one level up
 * when that exists, and otherwise the program folder anyway. An unrelated file beside the program
 * does not count. Each case builds its own usr/bin and usr/share tree under a fresh temporary
 * root.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include "support/portable.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

TEST(ProgramDataFolder, BesideTheProgramFirstThenTheInstalledDataFolder) {
    struct Case {
        const char* beside;  // a file of the program beside it, or nullptr
        bool installed;      // ../share/quorvane exists
        bool expectBeside;
    };
    const Case cases[] = {
        {"Samples/a.txt", true, true},  {"HAND-M.CUR", true, true}, {"x/o.cjs", true, true},
        {"unrelated.txt", true, false}, {nullptr, true, false},     {nullptr, false, true},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        const std::string bin = root.folder("usr/bin");
        if (c.beside) {
            root.file(std::string("usr/bin/") + c.beside);
        }
        if (c.installed) {
            root.file("usr/share/quorvane/Samples/a.txt");
        }
        const std::string expected =
            c.expectBeside ? bin : root.str() + test::NativePath("/usr/share/quorvane");
        EXPECT_EQ(ProgramDataFolder(bin), expected) << (c.beside ? c.beside : "nothing beside");
    }
}

}  // namespace
}  // namespace quorvane
