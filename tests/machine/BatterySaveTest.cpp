// Battery saves: the cartridge RAM of a game with the battery bit survives
// the end of the game and the next start, whole or not at all.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine/BatterySave.h"
#include "machine/Bus.h"
#include "machine/GameStart.h"
#include "machine/SaveState.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Where the battery cartridge keeps its count, in the RAM and in a state.
constexpr std::size_t kBootsOffset = 4;
constexpr std::size_t kStateRamOffset = 2142;
constexpr std::size_t kStateVideoOffset = 10334;
constexpr std::size_t kCountOnScreen = 0x21CE;  // three digit tiles

std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The file's identity: the writer puts a new file in place for every write.
ino_t Inode(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class BatterySaves : public MachineTest {
protected:
    void SetUp() override {
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        statusLines.clear();
    }
    void TearDown() override {
        SetStatusHandler(nullptr);
        SetProgramDirectory("");
    }

    // The boot-counting cartridge under the given name, with or without the
    // battery bit.
    std::string BootCartridge(const std::string& name = "boots.nes", bool battery = true) {
        Bytes image = ReadFile(TestRomPath("battery_boots.nes"));
        if (!battery) image[6] &= ~0x02;
        WriteFile(dir.File(name), image);
        return dir.File(name);
    }
    // A battery cartridge whose program never touches its RAM.
    std::string QuietCartridge() {
        WriteFile(dir.File("boots.nes"), NumberedImage(2, 1, 0, 0x02));
        return dir.File("boots.nes");
    }
    static Bytes SaveWithBoots(uint8_t boots) {
        Bytes save(kBatterySaveSize, 0);
        std::memcpy(save.data(), "BOOT", 4);
        save[kBootsOffset] = boots;
        save.back() = boots;
        return save;
    }
    uint8_t Boots() const { return m.cartridge.prgRam[kBootsOffset]; }

    TempDir dir;
};

TEST_F(BatterySaves, ThreeRunsOfTheRunnerWithOneFolderCountOneTwoThree) {
    const std::string rom = BootCartridge();
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        std::string output;
        ASSERT_EQ(RunHeadless(rom + " --frames 10 --dir " + dir.path() + " --dump " + dir.File("state"), &output), 0)
            << output;
        EXPECT_EQ(output.find("attery"), std::string::npos) << output;
        const Bytes state = ReadFile(dir.File("state"));
        ASSERT_GT(state.size(), kStateVideoOffset + kCountOnScreen + 3);
        EXPECT_EQ(state[kStateRamOffset + kBootsOffset], run);
        const char* digits = reinterpret_cast<const char*>(&state[kStateVideoOffset + kCountOnScreen]);
        EXPECT_EQ(std::string(digits, 3), "00" + std::to_string(run));
        EXPECT_EQ(ReadFile(dir.File("boots.sav")), SaveWithBoots(static_cast<uint8_t>(run)));
    }
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"boots.nes", "boots.sav", "state", "pmidi.tmp"}));
}

// The RAM is written once the game has left it alone for 2 s, and every 5 s
// while it keeps changing it; never while it stays as the file has it.
TEST_F(BatterySaves, WhileTheGameRunsItsRamIsWrittenSoonAfterItChanges) {
    const std::string save = dir.File("boots.sav");
    ASSERT_TRUE(StartForTest(m, BootCartridge()));
    RunFrames(m, 3);  // the count is in after two frames of waking up
    ASSERT_EQ(Boots(), 1);
    RunFrames(m, kBatteryQuietFrames - 2);
    EXPECT_FALSE(FileExists(save)) << "written before the game was quiet for 2 s";
    RunFrames(m, 3);
    EXPECT_EQ(ReadFile(save), SaveWithBoots(1));

    // A game that changes a byte every frame.
    std::vector<int> writtenAt;
    ino_t inode = Inode(save);
    for (int frame = 1; frame <= 2 * kBatteryMostPendingFrames + 10; ++frame) {
        CpuWrite(m, 0x6100, static_cast<uint8_t>(frame));
        RunFrames(m, 1);
        if (Inode(save) != inode) writtenAt.push_back(frame);
        inode = Inode(save);
    }
    EXPECT_EQ(writtenAt, (std::vector<int>{kBatteryMostPendingFrames, 2 * kBatteryMostPendingFrames}));
    RunFrames(m, kBatteryQuietFrames + 1);
    EXPECT_EQ(ReadFile(save)[0x100], static_cast<uint8_t>(2 * kBatteryMostPendingFrames + 10));

    // Writes that leave the RAM as the file has it write nothing.
    inode = Inode(save);
    for (int frame = 0; frame < 400; ++frame) {
        CpuWrite(m, 0x6100, m.cartridge.prgRam[0x100]);
        RunFrames(m, 1);
    }
    EXPECT_EQ(Inode(save), inode);
    EXPECT_TRUE(statusLines.back().ends_with(" initialized")) << statusLines.back();
}

TEST_F(BatterySaves, EveryEndOfAGameWritesItAtOnceUnderItsOwnName) {
    const std::string other = WriteNumberedImage(dir, 2, 1, 0, "other.nes");
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "Free ROM or Exit" : "another game");
        DeleteFileQuiet(dir.File("boots.sav"));
        ASSERT_TRUE(StartForTest(m, BootCartridge()));
        RunFrames(m, 3);
        ASSERT_FALSE(FileExists(dir.File("boots.sav")));
        if (release) ReleaseGameMemory(m);
        else ASSERT_TRUE(StartForTest(m, other));
        EXPECT_EQ(ReadFile(dir.File("boots.sav")), SaveWithBoots(1));
        EXPECT_FALSE(FileExists(dir.File("other.sav")));
    }
    // Ending again writes nothing more.
    const ino_t inode = Inode(dir.File("boots.sav"));
    ReleaseGameMemory(m);
    EXPECT_EQ(Inode(dir.File("boots.sav")), inode);
}

TEST_F(BatterySaves, ACartridgeWithoutTheBatteryBitNeverHasOne) {
    ASSERT_TRUE(StartForTest(m, BootCartridge("boots.nes", false)));
    RunFrames(m, kBatteryMostPendingFrames + 10);
    // Cartridge RAM from a state, as a restore brings it.
    Bytes state = CaptureState(m);
    state[kStateRamOffset] = 0x55;
    RestoreState(m, state.data(), state.size());
    RunFrames(m, kBatteryMostPendingFrames + 10);
    EXPECT_TRUE(WriteBatterySave(m));
    ReleaseGameMemory(m);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"boots.nes"});
}

TEST_F(BatterySaves, TheOlderShortNamesFileIsReadAndTheFullNameWritten) {
    WriteFile(dir.File("Boots.sav"), SaveWithBoots(5));
    ASSERT_TRUE(StartForTest(m, BootCartridge("Boots. Of Time (World).nes")));
    RunFrames(m, 3);
    EXPECT_EQ(Boots(), 6);
    ReleaseGameMemory(m);
    EXPECT_EQ(ReadFile(dir.File("Boots. Of Time (World).sav")), SaveWithBoots(6));
    EXPECT_EQ(ReadFile(dir.File("Boots.sav")), SaveWithBoots(5));
}

struct DamagedCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* status;
};

// A save that cannot be used is said so after "initialized", never loaded
// in part, and kept as long as the game leaves its cleared RAM alone.
TEST_F(BatterySaves, ADamagedOrShortSaveIsReportedNeverLoadedAndKept) {
    const DamagedCase cases[] = {
        {"short", [](const std::string& path) { WriteFile(path, Bytes(100, 0xAA)); },
         "Battery save boots.sav is damaged (100 bytes, not 8192); the game starts without it"},
        {"empty", [](const std::string& path) { WriteFile(path, {}); },
         "Battery save boots.sav is damaged (0 bytes, not 8192); the game starts without it"},
        {"long", [](const std::string& path) { WriteFile(path, Bytes(9000, 0xAA)); },
         "Battery save boots.sav is damaged (9000 bytes, not 8192); the game starts without it"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "Cannot read battery save boots.sav; the game starts without it"},
        {"a pipe", [](const std::string& path) { mkfifo(path.c_str(), 0600); },
         "Cannot read battery save boots.sav; the game starts without it"},
    };
    const std::string path = dir.File("boots.sav");
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        std::filesystem::remove_all(path, error);
        c.make(path);
        const Bytes before = ReadFile(path);
        statusLines.clear();
        ASSERT_TRUE(StartForTest(m, QuietCartridge()));
        ASSERT_FALSE(statusLines.empty());
        EXPECT_EQ(statusLines.back(), c.status);
        EXPECT_EQ(m.battery.problem, c.status);
        EXPECT_EQ(Bytes(m.cartridge.prgRam, m.cartridge.prgRam + kBatterySaveSize), Bytes(kBatterySaveSize, 0));
        RunFrames(m, kBatteryMostPendingFrames + 10);
        ReleaseGameMemory(m);
        EXPECT_EQ(ReadFile(path), before);
    }
    // Once the game changes its RAM, its own save replaces the bad one.
    std::filesystem::remove_all(path);
    WriteFile(path, Bytes(100, 0xAA));
    ASSERT_TRUE(StartForTest(m, BootCartridge()));
    RunFrames(m, kBatteryQuietFrames + 5);
    EXPECT_EQ(ReadFile(path), SaveWithBoots(1));
}

// A read-only folder and a full disk: the old save stays, the status line
// says so once, and the write goes through once it can.
TEST_F(BatterySaves, AnUnwritableFolderOrAFullDiskKeepsTheOldSaveAndSaysSo) {
    for (bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
        const std::string path = dir.File("boots.sav");
        WriteFile(path, SaveWithBoots(7));
        ASSERT_TRUE(StartForTest(m, BootCartridge()));
        RunFrames(m, 3);
        ASSERT_EQ(Boots(), 8);
        statusLines.clear();
        {
            OrdinaryPermissions ordinary;
            if (!ordinary.Active()) GTEST_SKIP() << "root without the means to set aside its file capabilities";
            std::optional<FileSizeLimit> limit;
            if (fullDisk) {
                limit.emplace(256);
            } else {
                std::filesystem::permissions(dir.path(),
                                             std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            }
            RunFrames(m, kBatteryQuietFrames + 5);
            EXPECT_FALSE(WriteBatterySave(m));
            RunFrames(m, kBatteryMostPendingFrames + 5);
            std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        }
        EXPECT_EQ(statusLines, std::vector<std::string>{"Cannot write battery save boots.sav"});
        EXPECT_EQ(ReadFile(path), SaveWithBoots(7));
        EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"boots.nes", "boots.sav"}));
        EXPECT_TRUE(WriteBatterySave(m));
        EXPECT_EQ(ReadFile(path), SaveWithBoots(8));
        ReleaseGameMemory(m);
    }
}

// The runner at its end, on a full disk: the message, a failing exit, the old save.
TEST_F(BatterySaves, TheRunnerSaysItCannotWriteTheSaveAndFails) {
    const std::string rom = BootCartridge();
    ASSERT_EQ(RunHeadless(rom + " --frames 10 --dir " + dir.path()), 0);
    std::string output;
    int status;
    {
        FileSizeLimit limit(256);
        status = RunHeadless(rom + " --frames 10 --dir " + dir.path(), &output);
    }
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("tinplate-headless: Cannot write battery save boots.sav\n"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(dir.File("boots.sav")), SaveWithBoots(1));
    // And one it cannot use.
    WriteFile(dir.File("boots.sav"), Bytes(10, 0));
    ASSERT_EQ(RunHeadless(rom + " --frames 1 --dir " + dir.path(), &output), 0);
    EXPECT_NE(output.find("tinplate-headless: Battery save boots.sav is damaged (10 bytes, not 8192); the game "
                          "starts without it\n"),
              std::string::npos)
        << output;
}

// A child process writes the save again and again, each time the whole RAM
// filled with one new value, and is killed at a random moment after its
// first write (a busy machine may take longer than any fixed wait to get
// there): the file is then always a whole save of one value, the one before
// or the one being written.
TEST_F(BatterySaves, AKillAtAnyMomentOfAWriteLeavesTheOldSaveOrTheNew) {
    const std::string path = dir.File("boots.sav");
    ASSERT_TRUE(StartForTest(m, QuietCartridge()));
    std::mt19937 random(24);
    std::uniform_int_distribution<int> microseconds(0, 8000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int firstWritten[2];
        ASSERT_EQ(pipe(firstWritten), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(firstWritten[0]);
            // Each save one value, so that a mixture of two shows; never 0,
            // which the cleared RAM holds and so needs no write.
            for (int value = attempt * 8 + 1;; ++value) {
                std::memset(m.cartridge.prgRam, value & 0xFF, kBatterySaveSize);
                if (!WriteBatterySave(m)) _exit(1);
                if (value == attempt * 8 + 1) {
                    const char done = 1;
                    if (write(firstWritten[1], &done, 1) != 1) _exit(1);
                    close(firstWritten[1]);
                }
            }
        }
        close(firstWritten[1]);
        char done = 0;
        const bool wrote = read(firstWritten[0], &done, 1) == 1;
        close(firstWritten[0]);
        if (wrote) std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(wrote && WIFSIGNALED(status)) << "the writer failed";
        const Bytes save = ReadFile(path);
        ASSERT_EQ(save.size(), kBatterySaveSize) << "kill " << attempt;
        ASSERT_EQ(save, Bytes(kBatterySaveSize, save[0])) << "kill " << attempt << ": a mixture";
    }
    // Besides the save, only the hidden new files of killed writers.
    for (const std::string& name : Entries(dir.path())) {
        if (name == "boots.nes" || name == "boots.sav") continue;
        EXPECT_TRUE(name.starts_with(".boots.sav.")) << name;
    }
}

}  // namespace
}  // namespace tp::test
