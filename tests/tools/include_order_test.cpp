// The include check of the test command: the source tree passes it, and a
// tree with includes that run against the order of the folders fails it,
// each named by file and line.
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace tp::test {
namespace {

const std::string kCheck = std::string("bash ") + TP_SOURCE_DIR + "/scripts/check-includes.sh ";

void WriteSource(const TempDir& tree, const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(tree.File(path)).parent_path());
    WriteFile(tree.File(path), std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(IncludeOrder, TheSourceTreeFollowsIt) {
    std::string output;
    EXPECT_EQ(RunCommand(kCheck + TP_SOURCE_DIR, &output), 0) << output;
}

TEST(IncludeOrder, EveryIncludeAgainstItIsNamedByFileAndLine) {
    TempDir tree;
    WriteSource(tree, "core/Types.h", "#pragma once\n");
    WriteSource(tree, "platform/Platform.h", "#pragma once\n");
    WriteSource(tree, "ppu/Ppu.h", "#pragma once\n#include \"core/Types.h\"\n");
    WriteSource(tree, "cpu/Cpu.h", "#pragma once\n#include \"core/Types.h\"\n#include \"platform/Platform.h\"\n");
    WriteSource(tree, "machine/Machine.h", "#pragma once\n#include \"cpu/Cpu.h\"\n#include \"ppu/Ppu.h\"\n");
    WriteSource(tree, "frontend/Window.cpp", "#include \"machine/Machine.h\"\n");
    std::string output;
    ASSERT_EQ(RunCommand(kCheck + tree.path(), &output), 0) << output;

    // One component reaching another, one reaching up to the machine, the
    // leaf including a component.
    WriteSource(tree, "cpu/Cpu.cpp", "#include \"cpu/Cpu.h\"\n\n#include \"ppu/Ppu.h\"\n");
    WriteSource(tree, "cpu/Bus.h", "#pragma once\n#include \"machine/Machine.h\"\n");
    WriteSource(tree, "core/Types.h", "#pragma once\n  #  include \"cpu/Cpu.h\"\n");
    EXPECT_EQ(RunCommand(kCheck + tree.path(), &output), 1);
    EXPECT_NE(output.find("cpu/Cpu.cpp:3: #include \"ppu/Ppu.h\": cpu/ may not include ppu/"), std::string::npos)
        << output;
    EXPECT_NE(output.find("cpu/Bus.h:2: #include \"machine/Machine.h\": cpu/ may not include machine/"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("core/Types.h:2:"), std::string::npos) << output;
    EXPECT_NE(output.find("3 include(s)"), std::string::npos) << output;
}

}  // namespace
}  // namespace tp::test
