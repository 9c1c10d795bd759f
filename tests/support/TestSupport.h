// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/Machine.h"
#include "platform/Platform.h"

namespace tp::test {

// A test with a machine of its own, as the program makes one at its start:
// nothing an earlier test did reaches it.
class MachineTest : public ::testing::Test {
protected:
    std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
    Machine& m = *machine_;
};

// The same for a test with a parameter.
template <class Parameter>
class MachineTestWithParam : public ::testing::TestWithParam<Parameter> {
protected:
    std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
    Machine& m = *machine_;
};

// A built test cartridge (tests/roms/NAME.s) and a public one in the shared folder.
std::string TestRomPath(const std::string& name);
std::string SharedRomPath(const std::string& name);

// Skips the test with a message when the shared test cartridges are missing.
#define TP_REQUIRE_SHARED_ROM(name)                                                   \
    do {                                                                              \
        if (!::tp::FileExists(::tp::test::SharedRomPath(name)))                       \
            GTEST_SKIP() << "public test cartridge " << (name) << " not found in "    \
                         << ::tp::test::SharedRomPath("");                            \
    } while (0)

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// While alive, no file this process (or a child) writes grows past the
// limit: a write past it fails, like one on a full disk. The signal that
// would end the process instead is ignored unless told otherwise.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes, bool ignoreSignal = true);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long before_;
    void (*handler_)(int);
};

// While alive, file permissions bind this process as they bind any user:
// as root it sets aside the two capabilities that read and write any file.
class OrdinaryPermissions {
public:
    OrdinaryPermissions();
    ~OrdinaryPermissions();
    OrdinaryPermissions(const OrdinaryPermissions&) = delete;
    OrdinaryPermissions& operator=(const OrdinaryPermissions&) = delete;
    bool Active() const { return active_; }  // false: they could not be set aside

private:
    bool active_ = true;
    bool restore_ = false;
    uint32_t saved_[6] = {};
};

// Every message box shown since the last ClearMessages.
struct Message {
    std::string text;
    MessageIcon icon;
    std::string title;
};
void CaptureMessages();  // installs the capturing handler, with none captured yet
const std::vector<Message>& Messages();
void ClearMessages();

// The start-up work the main window does before a game: the program
// directory and the palette from the build folder.
void PrepareMachine(Machine& m);
// The byte the CPU reads at a PRG address ($8000-$FFFF), writable so that a
// test can place code and vectors there, in whatever the window shows.
uint8_t& PrgByte(Machine& m, int32_t address);
// The same for a pattern-table address ($0000-$1FFF): the byte the PPU
// reads there, in vram or in the CHR ROM bank shown.
uint8_t& PatternByte(Machine& m, int32_t address);

// An iNES image whose 8 KB PRG banks are filled with their own bank number
// and whose 1 KB CHR pages are filled with their own page number.
std::vector<uint8_t> NumberedImage(int prgUnits, int chrUnits, int mapper, uint8_t control1Low = 0);
// An iNES image with the given header fields and data.
std::vector<uint8_t> InesImage(int prgUnits, int chrUnits, uint8_t control1, uint8_t control2,
                               const std::vector<uint8_t>& data);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
// Writes NumberedImage(prgUnits, chrUnits, mapper) into the folder; returns its path.
std::string WriteNumberedImage(const TempDir& dir, int prgUnits, int chrUnits, int mapper,
                               const std::string& name = "numbered.nes");

// One pattern row: colour of each pixel, leftmost first.
using Row = uint8_t[8];
// Writes a row of tile `tile` of the pattern table at `base` in video memory.
void SetPatternRow(Ppu& ppu, int32_t base, int tile, int row, const Row colours);
// Every pixel of the tile in the one colour.
void SetSolidTile(Ppu& ppu, int32_t base, int tile, uint8_t colour);

// Loads an image as the loading command does and turns off speed
// regulation, so frames run flat out with every frame drawn.
bool StartForTest(Machine& m, const std::string& path);
void RunFrames(Machine& m, int count);

// Runs the headless runner with the arguments; returns its exit status and
// collects standard output and error.
int RunHeadless(const std::string& arguments, std::string* output = nullptr);
// The same for any shell command line.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace tp::test
