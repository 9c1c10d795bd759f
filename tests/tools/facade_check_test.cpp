// The facade check of the test command: the source tree passes it, and a
// window that reaches round the facade fails it, each place named by file
// and line.
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace tp::test {
namespace {

// Ends in a space because each caller appends the root of the tree to check as the script's
// argument.
const std::string kCheck = std::string("bash ") + TP_SOURCE_DIR + "/scripts/check-facade.sh ";

// Makes the parent folders first, as WriteFile creates none; writing the same path again replaces
// the text.
void WriteSource(const TempDir& tree, const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(tree.File(path)).parent_path());
    WriteFile(tree.File(path), std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(FacadeCheck, TheSourceTreePassesIt) {
    std::string output;
    // The script's output is shown on failure, so the places it names appear in the test log.
    EXPECT_EQ(RunCommand(kCheck + TP_SOURCE_DIR, &output), 0) << output;
}

TEST(FacadeCheck, EveryWayRoundTheFacadeIsNamed) {
    TempDir tree;
    WriteSource(tree, "frontend/Window.cpp",
                "#include \"machine/Emulator.h\"\n"
                "// a Machine& named in a comment is fine\n"
                "struct Machine;\n"
                "void Show(const Machine& m, const Machine* p);\n");
    std::string output;
    // The four harmless lines must pass on their own first; otherwise a failure below could come
    // from them and not from the added line.
    ASSERT_EQ(RunCommand(kCheck + tree.path(), &output), 0) << output;

    // Each code is appended as the fifth line of the window's source, which is why the expected
    // reports say 5.
    struct Case {
        const char* code;
        const char* named;
    } cases[] = {
        {"#include \"machine/FrameLoop.h\"\n", "Window.cpp:5: #include \"machine/FrameLoop.h\""},
        {"void Copy(Machine& m) { m.cartridge.mirrorXor = 1024; }\n", "Window.cpp:5: a Machine that is not const"},
        {"void Show(const Machine& a, Machine* b);\n", "Window.cpp:5: a Machine that is not const"},
        {"Machine spare;\n", "Window.cpp:5: a Machine that is not const"},
        {"void Poke(const Machine& m) { const_cast<Machine&>(m).ppu.ctrl = 0; }\n", "Window.cpp:5: const_cast"},
        {"void Poke(Emulator& e) { e.MachineForTests().ppu.ctrl = 0; }\n", "Window.cpp:5: MachineForTests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The whole file is written anew, so only one offending line is present at a time.
        WriteSource(tree, "frontend/Window.cpp",
                    std::string("#include \"machine/Emulator.h\"\n// a Machine& named in a comment is fine\n"
                                "struct Machine;\nvoid Show(const Machine& m, const Machine* p);\n") +
                        c.code);
        // Exactly 1 is expected, so a script that cannot be run, which the shell reports as 126 or
        // 127, does not count as a finding.
        EXPECT_EQ(RunCommand(kCheck + tree.path(), &output), 1);
        // The report has to name the file by its folder as well, and only needs to contain the
        // expected text.
        EXPECT_NE(output.find(std::string("frontend/") + c.named), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace tp::test
