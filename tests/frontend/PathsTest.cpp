// Where the program writes and where it finds its palette: beside the
// executable when it can, else the per-user and installed folders.
#include <QDir>
#include <QFileInfo>

#include "frontend/AppPaths.h"
#include "hardware/NESHardware.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

TEST(ProgramPaths, FilesAreWrittenBesideTheProgramWhenItsFolderIsWritable) {
    TempDir program, fallback;
    EXPECT_EQ(WritableDirectory(program.path().c_str(), fallback.File("data").c_str()), program.path().c_str());
    EXPECT_FALSE(QFileInfo::exists(fallback.File("data").c_str())) << "the fallback is made only when chosen";
    EXPECT_EQ(QDir(program.path().c_str()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "the probe is removed";
}

TEST(ProgramPaths, AnInstalledProgramWritesToTheUserDataFolder) {
    TempDir fallback;
    const QString data = QString::fromStdString(fallback.File("share/Tinplate"));
    // Nobody, root included, can create files in /proc.
    EXPECT_EQ(WritableDirectory("/proc", data), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_EQ(WritableDirectory(QString::fromStdString(fallback.File("missing")), data), data);
}

TEST(ProgramPaths, ThePaletteIsReadBesideTheProgramElseFromTheInstalledFolder) {
    TempDir prefix;
    QDir(prefix.path().c_str()).mkpath("bin");
    QDir(prefix.path().c_str()).mkpath("share/tinplate");
    const QString bin = QString::fromStdString(prefix.File("bin"));
    const QString share = QString::fromStdString(prefix.File("share/tinplate"));
    EXPECT_EQ(PaletteDirectory(bin, "/usr/share/tinplate"), "/usr/share/tinplate") << "nowhere: the installed folder";
    WriteFile(prefix.File("share/tinplate/Tinplate.pal"), ReadFile(std::string(TP_BIN_DIR) + "/Tinplate.pal"));
    EXPECT_EQ(PaletteDirectory(bin, "/usr/share/tinplate"), share) << "beside bin/, as installed under any prefix";
    WriteFile(prefix.File("bin/Tinplate.pal"), ReadFile(std::string(TP_BIN_DIR) + "/Tinplate.pal"));
    EXPECT_EQ(PaletteDirectory(bin, "/usr/share/tinplate"), bin) << "a build tree or a portable copy";
}

TEST(ProgramPaths, ThePaletteComesFromTheResourceFolderAndSavesGoToTheProgramFolder) {
    TempDir written;
    SetProgramDirectory(written.path());
    SetResourceDirectory(TP_BIN_DIR);
    colour32[0x30] = 0;
    LoadPalette();
    EXPECT_NE(colour32[0x30], 0u) << "white read from the build folder's palette";
    SetResourceDirectory("");
    EXPECT_EQ(ResourceDirectory(), written.path()) << "without its own folder, the program's";
    SetProgramDirectory("");
}

}  // namespace
}  // namespace tp::test
