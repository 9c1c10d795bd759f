// Save-state slots: files, restore, and slots that cannot be used.
#include <filesystem>
#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "StateRanges.h"
#include "cartridge/Banks.h"
#include "machine/Bus.h"
#include "machine/RunLengthCoder.h"
#include "machine/SaveState.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Filled by the status handler that StartRacer installs. It outlives each test, so StartRacer and
// the table loop empty it before the call whose messages they want to see.
std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

// A game named Racer in its own program directory.
void StartRacer(Machine& m, const TempDir& dir, int mapper) {
    // The image is written into the same folder that becomes the program directory, so slot files
    // appear beside it under the image's name: Racer.nes gives Racer.sv3 for slot 3.
    PrepareMachine(m);
    SetProgramDirectory(dir.path());
    SetStatusHandler(RecordStatus);
    // A failed ASSERT in a helper leaves only the helper: the calling test would run on, with no
    // game started and the old messages kept.
    ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 8, 4, mapper, "Racer.nes")));
    // Comes last, so that messages from starting the game don't count as messages from a save or
    // restore.
    statusLines.clear();
}

// Not recursive: the "keep" file inside an obstructing folder is not listed. A set makes the
// comparison independent of the order in which the directory is read.
std::set<std::string> Entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// A directory where the program wants to create a file; not empty, so that
// deleting it quietly fails too.
void Obstruct(const TempDir& dir, const std::string& name) {
    // Fails if a regular file has this name, so callers remove the slot file first.
    std::filesystem::create_directory(dir.File(name));
    WriteFile(dir.File(name) + "/keep", {1});
}

// A slot file holding the given expanded bytes.
void WriteSlot(const TempDir& dir, int slot, const Bytes& raw) {
    // Only the compression is applied, with no check of the content, so a test can store a state
    // that SaveState would not produce.
    WriteFile(dir.File("Racer.sv" + std::to_string(slot)), CompressRuns(raw));
}

class Slots : public test::MachineTest {};

TEST_F(Slots, SaveWritesTheSlotAndRestoreBringsTheMachineBack) {
    TempDir dir;
    StartRacer(m, dir, 0);
    m.cpu.ram[10] = 0x5A;
    m.cpu.a = 0x12;
    m.ppu.vram[0x2000] = 0x77;
    // Taken after the three edits above, so the restore has to bring those values back too.
    const Bytes saved = CaptureState(m);
    int32_t slot = 3;
    ASSERT_TRUE(SaveState(m, slot));
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"Racer.nes", "Racer.sv3"}));
    EXPECT_LT(ReadFile(dir.File("Racer.sv3")).size(), 2000u);  // mostly runs

    // Without these changes a restore that did nothing would still match the saved state.
    m.cpu.ram[10] = 0;
    m.cpu.a = 0;
    m.ppu.vram[0x2000] = 0;
    m.cartridge.prgBanks[1] = 0;  // changed: switched back by the restore
    ApplyPrgBanks(m.cartridge);
    // Cleared after ApplyPrgBanks, so that the mask read below holds only what the restore
    // switched: bit 1 for window 1, a value of 2.
    m.cartridge.prgWindowsSwitched = 0;
    ASSERT_TRUE(LoadState(m, slot));
    EXPECT_EQ(CaptureState(m), saved);
    EXPECT_EQ(m.cartridge.prgWindowsSwitched, 1 << 1) << "only the window whose bank changed is switched";
    EXPECT_EQ(m.cartridge.prgWindows[1][0], 1);
    EXPECT_EQ(CpuRead(m, 0xA000), 1);
    for (int32_t record : m.cartridge.slotPages) EXPECT_EQ(record, -1);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"Racer.nes", "Racer.sv3"}));
    EXPECT_TRUE(statusLines.empty());  // success is the caller's to report
}

// One row of the table below. prepare runs after a good save to slot 3 and spoils the conditions;
// status is the one message expected from the call that follows.
struct BadSlot {
    const char* name;
    bool save;  // else restore
    std::function<void(const TempDir&)> prepare;
    const char* status;
};

TEST_F(Slots, AFailedSaveOrRestoreChangesNothingAndSaysWhy) {
    const Bytes mapper1State = [] {
        Bytes state(26987, 0);
        // Byte 33 holds the mapper number. The length has to suit mapper 1, or the state would be
        // refused as damaged before its mapper is named.
        state[33] = 1;
        return state;
    }();
    const BadSlot cases[] = {
        {"missing slot", false, [](const TempDir& dir) { std::filesystem::remove(dir.File("Racer.sv3")); },
         "No state saved in slot 3"},
        {"stream shorter than the layout", false,
         [](const TempDir& dir) {
             Bytes raw(20000, 0);
             WriteSlot(dir, 3, raw);
         },
         "The state in slot 3 is damaged"},
        {"stream ends inside a token", false,
         [](const TempDir& dir) {
             // The stream stays valid up to its end; the added 0xCF opens a run, but the count and
             // value that should follow are absent.
             Bytes packed = ReadFile(dir.File("Racer.sv3"));
             packed.push_back(0xCF);
             WriteFile(dir.File("Racer.sv3"), packed);
         },
         "The state in slot 3 is damaged"},
        {"state of another mapper", false, [&](const TempDir& dir) { WriteSlot(dir, 3, mapper1State); },
         "The state in slot 3 is of mapper 1, not 0"},
        {"scanline past the frame", false,
         [&](const TempDir& dir) {
             Bytes state = CaptureState(m);
             // The scanline is stored from byte 90, low byte first: 263 is 0x107, so 0x07 and then
             // 0x01. The last valid line is 262.
             state[90] = 263 & 0xFF;
             state[91] = 263 >> 8;
             WriteSlot(dir, 3, state);
         },
         "The state in slot 3 is damaged"},
        {"slot file cannot be read", false,
         [](const TempDir& dir) {
             // Unlike a missing slot, the name exists but is a folder, hence a different message.
             std::filesystem::remove(dir.File("Racer.sv3"));
             Obstruct(dir, "Racer.sv3");
         },
         "Cannot read slot 3"},
        {"program directory cannot exist", false,
         [](const TempDir& dir) { SetProgramDirectory(dir.File("Racer.nes") + "/games"); },
         "No state saved in slot 3"},
        {"a folder stands where the slot goes", true,
         [](const TempDir& dir) {
             std::filesystem::remove(dir.File("Racer.sv3"));
             Obstruct(dir, "Racer.sv3");
         },
         "Cannot write slot 3"},
        {"program directory cannot exist", true,
         [](const TempDir& dir) { SetProgramDirectory(dir.File("Racer.nes") + "/games"); }, "Cannot write slot 3"},
        {"program directory missing", true,
         [](const TempDir& dir) { SetProgramDirectory(dir.File("gone")); }, "Cannot write slot 3"},
    };
    for (const BadSlot& c : cases) {
        SCOPED_TRACE(std::string(c.save ? "save: " : "restore: ") + c.name);
        TempDir dir;
        // Also sets the program directory again, which undoes the cases that pointed it elsewhere.
        StartRacer(m, dir, 0);
        int32_t slot = 3;
        ASSERT_TRUE(SaveState(m, slot));
        m.cpu.ram[0] = 0x99;  // differs from the saved slot
        c.prepare(dir);
        // These snapshots follow prepare, so the comparisons below show only what the save or
        // restore itself changed.
        const std::set<std::string> entries = Entries(dir);
        const Bytes slotBefore = ReadFile(dir.File("Racer.sv3"));
        const Bytes machineBefore = CaptureState(m);
        statusLines.clear();

        EXPECT_FALSE(c.save ? SaveState(m, slot) : LoadState(m, slot));

        EXPECT_EQ(CaptureState(m), machineBefore);
        EXPECT_EQ(ReadFile(dir.File("Racer.sv3")), slotBefore);
        // In the "gone" case this also shows that a save doesn't create the missing program
        // directory.
        EXPECT_EQ(Entries(dir), entries);  // no temporary file left behind
        // Compares the whole list, so a second message fails as surely as none.
        EXPECT_EQ(statusLines, std::vector<std::string>{c.status});
    }
}

// A small slot file can stand for any length of runs; the restore never
// expands it further than a few states, so it cannot fill the disk (here a
// file size limit far below the runs) and says the slot is damaged.
TEST_F(Slots, ASlotThatExpandsFarPastAnyStateIsDamaged) {
    TempDir dir;
    StartRacer(m, dir, 0);
    int32_t slot = 3;
    ASSERT_TRUE(SaveState(m, slot));
    Bytes packed = ReadFile(dir.File("Racer.sv3"));
    // Each three-byte token stands for a run of zeros, so 120,000 bytes of file expand to about 10
    // MB.
    for (int i = 0; i < 40000; ++i) packed.insert(packed.end(), {0xCF, 0xFF, 0x00});  // 10 MB of zeros
    WriteFile(dir.File("Racer.sv3"), packed);
    m.cpu.ram[0] = 0x99;
    const Bytes machineBefore = CaptureState(m);

    // The limit lives only inside the lambda and is lifted before the checks below.
    bool loaded = [&] {
        FileSizeLimit limit(1 << 20);
        return LoadState(m, slot);
    }();

    EXPECT_FALSE(loaded);
    EXPECT_EQ(statusLines, std::vector<std::string>{"The state in slot 3 is damaged"});
    EXPECT_EQ(CaptureState(m), machineBefore);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"Racer.nes", "Racer.sv3"}));
}

// Whatever a slot holds, restoring it and running on must not crash: random
// states that pass the checks (each ranged field at one of its edges) load,
// random token streams mostly fail them.
TEST_F(Slots, RandomSlotsLoadWithoutACrash) {
    // The fixed seed gives the same slots on each run, so a failing round can be repeated.
    std::mt19937 random(77);
    for (int mapper : {0, 1, 4}) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("mapper " + std::to_string(mapper) + " round " + std::to_string(round));
            TempDir dir;
            StartRacer(m, dir, mapper);
            // Up to two bytes too many are added; the load must accept them.
            Bytes raw(StateSize(static_cast<uint8_t>(mapper)) + random() % 3);
            for (uint8_t& byte : raw) byte = static_cast<uint8_t>(random());
            // Set after the random fill, since a state of another mapper is refused.
            raw[33] = static_cast<uint8_t>(mapper);
            for (const RangedField& field : RangedFields())
                if (field.mapper < 0 || field.mapper == mapper)
                    PutField(raw, field, field.good[random() % field.good.size()]);
            int32_t line = static_cast<int32_t>(random() % 263);
            std::memcpy(raw.data() + 90, &line, 4);
            // Both assignments belong to the if: the comma joins them. These are the last four
            // bytes of a mapper 1 state.
            if (mapper == 1) raw[26983] = random() % 5, raw[26984] = raw[26985] = raw[26986] = 0;
            WriteSlot(dir, 0, raw);
            int32_t slot = 0;
            ASSERT_TRUE(LoadState(m, slot));
            RunFrames(m, 3);

            Bytes packed(random() % 40000);
            // At least a quarter of the bytes are 0xCF, so runs are frequent.
            for (uint8_t& byte : packed) byte = random() % 4 == 0 ? 0xCF : static_cast<uint8_t>(random());
            if (packed.size() > 33) packed[33] = static_cast<uint8_t>(mapper);
            WriteFile(dir.File("Racer.sv1"), packed);
            slot = 1;
            // The result is ignored because either is fine. If refused, the machine runs on from
            // where slot 0 left it.
            LoadState(m, slot);
            RunFrames(m, 3);
        }
    }
}

}  // namespace
}  // namespace tp::test
