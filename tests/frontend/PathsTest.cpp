// Where the program writes and where it finds its palette: a portable copy
// (the palette beside it) keeps everything beside itself when it can; an
// installed copy reads from its data folder and writes to the per-user one.
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <memory>

#include "frontend/AppPaths.h"
#include "platform/Platform.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

// Checks the choice of directories against real temporary folders, with the build's own palette
// copied in where a folder has to hold one. The first test goes through the four pairings of
// palette and write permission. The second adds palettes one at a time, so that each new one
// outranks the answer before it. The third loads through the program and resource directories,
// which are set for the whole process, and clears both again before it ends.
std::vector<uint8_t> BuiltPalette() { return ReadFile(std::string(TP_BIN_DIR) + "/Tinplate.pal"); }

TEST(ProgramPaths, OnlyAPortableCopyThatCanWriteThereWritesBesideItself) {
    struct Case {
        const char* name;
        bool palette;
        bool writable;
        bool besideTheProgram;
    } cases[] = {
        {"a portable copy (the build tree)", true, true, true},
        {"a portable copy on a read-only medium", true, false, false},
        {"an installed copy in a writable bin folder (~/.local/bin)", false, true, false},
        {"an installed copy in /usr/local/bin", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir program, user;
        if (c.palette) WriteFile(program.File("Tinplate.pal"), BuiltPalette());
        const QString userData = QString::fromStdString(user.File("share/Tinplate"));
        QString chosen;
        {
            // Mode bits do not hold back a root process that keeps its capabilities, so the
            // read-only cases mean something only while this guard is active. GTEST_SKIP returns
            // from the whole test, so without it only the first case has run.
            OrdinaryPermissions ordinary;
            if (!c.writable && !ordinary.Active()) GTEST_SKIP() << "root without the means to set aside its file capabilities";
            if (!c.writable) std::filesystem::permissions(program.path(), std::filesystem::perms::owner_read |
                                                                             std::filesystem::perms::owner_exec);
            chosen = WritableDirectory(QString::fromStdString(program.path()), userData);
            // Removing a file needs write permission on its directory, so the folder gets it back
            // before the temporary directory goes out of scope.
            std::filesystem::permissions(program.path(), std::filesystem::perms::owner_all);
        }
        EXPECT_EQ(IsPortableCopy(QString::fromStdString(program.path())), c.palette);
        EXPECT_EQ(chosen, c.besideTheProgram ? QString::fromStdString(program.path()) : userData);
        // The test names this folder but does not create it, so its existence shows whether
        // WritableDirectory made it.
        EXPECT_EQ(QFileInfo(userData).isDir(), !c.besideTheProgram) << "the user folder is made only when chosen";
        // Hidden files are listed too, so a leftover whose name starts with a dot would also be
        // noticed.
        const QStringList left = QDir(program.path().c_str()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, c.palette ? QStringList{"Tinplate.pal"} : QStringList{}) << "the probe is removed";
    }
}

TEST(ProgramPaths, ThePaletteIsReadBesideTheProgramElseFromTheInstalledFolder) {
    TempDir prefix;
    QDir(prefix.path().c_str()).mkpath("bin");
    QDir(prefix.path().c_str()).mkpath("share/tinplate-data");
    const QString bin = QString::fromStdString(prefix.File("bin"));
    const QString share = QString::fromStdString(prefix.File("share/tinplate-data"));
    const QString configured = "/usr/share/tinplate-data";
    // The share folder already exists here but is empty: a folder counts only once the palette is
    // in it.
    EXPECT_EQ(PaletteDirectory(bin, configured), configured) << "nowhere: the folder the build was configured for";
    WriteFile(prefix.File("share/tinplate-data/Tinplate.pal"), BuiltPalette());
    EXPECT_EQ(PaletteDirectory(bin, configured), share) << "beside bin/, as installed under any prefix";
    // The palette under share stays where it is, so this checks the order of the two: bin wins
    // although share would also do.
    WriteFile(prefix.File("bin/Tinplate.pal"), BuiltPalette());
    EXPECT_EQ(PaletteDirectory(bin, configured), bin) << "a build tree or a portable copy";
}

TEST(ProgramPaths, ThePaletteAndTheDemoComeFromTheResourceFolderAndSavesGoToTheProgramFolder) {
    TempDir written;
    // Two different folders on purpose: the build folder has the palette and the demo, the
    // temporary one has neither, so each answer below tells which was consulted.
    SetProgramDirectory(written.path());
    SetResourceDirectory(TP_BIN_DIR);
    auto presentation = std::make_unique<Presentation>();
    LoadPalette(*presentation);
    EXPECT_NE(presentation->colours32[0x30], 0u) << "white read from the build folder's palette";
    EXPECT_EQ(DemoCartridge(), QString(TP_BIN_DIR "/demo.nes"));
    SetResourceDirectory("");
    EXPECT_EQ(ResourceDirectory(), written.path()) << "without its own folder, the program's";
    EXPECT_EQ(DemoCartridge(), "") << "no demo there";
    SetProgramDirectory("");
}

}  // namespace
}  // namespace tp::test
