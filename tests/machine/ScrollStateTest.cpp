// Save states and movies with accurate emulation: the layout stays as it is,
// a slot adds the four scroll registers and the rest of the PPU after it,
// and a state crosses the switch either way.
#include <cstring>

#include "cartridge/Banks.h"
#include "machine/FrameLoop.h"
#include "machine/Movie.h"
#include "machine/RunLengthCoder.h"
#include "machine/SaveState.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> statusLines;
void RecordStatus(const std::string& text) { statusLines.push_back(text); }

// Registers that no derivation gives back: bit 14 in the current address,
// a temporary address and fine X that the stored-register fields do not show.
void SetRegisters(Machine& m) {
    m.ppu.address = 0x63C5;
    m.ppu.tempAddress = 0x2D4B;
    m.ppu.fineX = 6;
    m.ppu.firstWrite = 0;
    m.ppu.scrollX = 0x10;
    m.ppu.scrollY = 0x20;
    m.ppu.ctrl = 0x01;
}

void ScrambleRegisters(Machine& m) {
    m.ppu.address = 0x0101;
    m.ppu.tempAddress = 0x0202;
    m.ppu.fineX = 3;
    m.ppu.firstWrite = -1;
}

class ScrollStates : public test::MachineTest {
protected:
    void SetUp() override {
        PrepareMachine(m);
        SetProgramDirectory(dir.path());
        SetStatusHandler(RecordStatus);
        m.ppu.accurate = false;
        // Mapper 1 has the longest layout, so the registers come last of all.
        ASSERT_TRUE(StartForTest(m, WriteNumberedImage(dir, 8, 4, 1, "Racer.nes")));
        statusLines.clear();
    }
    void TearDown() override { m.ppu.accurate = false; }

    // The slot file holding the raw state.
    void WriteSlot(int slot, const Bytes& raw) {
        WriteFile(dir.File("Racer.sv" + std::to_string(slot)), CompressRuns(raw));
    }

    TempDir dir;
    int32_t slot = 3;
};

TEST_F(ScrollStates, ASlotKeepsTheLayoutAndAppendsTheFourRegisters) {
    SetRegisters(m);
    m.ppu.status = kStatusVblank;
    const Bytes off = CaptureState(m);
    ASSERT_EQ(off.size(), StateSize(1));

    m.ppu.accurate = true;
    SetRegisters(m);
    // The overflow flag and the read buffer go after the registers; the
    // layout keeps the flags it has without the switch.
    m.ppu.status = kStatusVblank | kStatusOverflow;
    m.ppu.readBuffer = 0x5A;
    const Bytes on = CaptureState(m);
    ASSERT_EQ(on.size(), off.size() + kScrollStateSize + kAccuratePpuStateSize);
    EXPECT_TRUE(std::equal(off.begin(), off.end(), on.begin())) << "the layout byte for byte";
    EXPECT_EQ(CaptureStateLayout(m), off);
    // Current address, temporary address, little-endian; fine X; the toggle
    // as a 16-bit Boolean; the status byte and the read buffer.
    EXPECT_EQ(Bytes(on.begin() + off.size(), on.end()),
              (Bytes{0xC5, 0x63, 0x4B, 0x2D, 0x06, 0x00, 0x00, 0xA0, 0x5A}));

    ASSERT_TRUE(SaveState(m, slot));
    ScrambleRegisters(m);
    ASSERT_TRUE(LoadState(m, slot));
    EXPECT_EQ(CaptureState(m), on);
    EXPECT_EQ(m.ppu.tempAddress, 0x2D4B);
    EXPECT_EQ(m.ppu.fineX, 6);
    EXPECT_EQ(m.ppu.status, kStatusVblank | kStatusOverflow);
    EXPECT_EQ(m.ppu.readBuffer, 0x5A);

    // A state saved before the read buffer: the registers, an empty buffer,
    // the layout's flags.
    WriteSlot(slot, Bytes(on.begin(), on.begin() + static_cast<std::ptrdiff_t>(off.size() + kScrollStateSize)));
    ScrambleRegisters(m);
    ASSERT_TRUE(LoadState(m, slot));
    EXPECT_EQ(m.ppu.tempAddress, 0x2D4B);
    EXPECT_EQ(m.ppu.status, kStatusVblank);
    EXPECT_EQ(m.ppu.readBuffer, 0);
    EXPECT_TRUE(statusLines.empty());
}

TEST_F(ScrollStates, AStateCrossesTheSwitchEitherWay) {
    struct Case {
        const char* what;
        bool savedOn, restoredOn;
        int32_t current, temp;
        uint8_t fineX;
    } cases[] = {
        {"saved on, restored on: the appended registers", true, true, 0x63C5, 0x2D4B, 6},
        // Name table 1, coarse Y 4, coarse X 2 from $2000, scrollY and scrollX.
        {"saved off, restored on: derived from the layout", false, true, 0x63C5, 0x0482, 0},
        {"saved on, restored off: the appended bytes ignored", true, false, 0x63C5, 0x0202, 3},
        {"saved off, restored off", false, false, 0x63C5, 0x0202, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.ppu.accurate = c.savedOn;
        SetRegisters(m);
        const Bytes layout = CaptureStateLayout(m);
        ASSERT_TRUE(SaveState(m, slot));

        m.ppu.accurate = c.restoredOn;
        ScrambleRegisters(m);
        ASSERT_TRUE(LoadState(m, slot));
        EXPECT_EQ(m.ppu.address, c.current);
        EXPECT_EQ(m.ppu.tempAddress, c.temp);
        EXPECT_EQ(m.ppu.fineX, c.fineX);
        EXPECT_EQ(m.ppu.firstWrite, 0);
        EXPECT_EQ(CaptureStateLayout(m), layout);
        EXPECT_TRUE(statusLines.empty()) << statusLines.front();
    }
}

TEST_F(ScrollStates, DamagedRegistersAreRefusedWhenTheyWouldBeRead) {
    struct Case {
        const char* what;
        size_t offset;  // in the appended bytes
        Bytes bytes;
    } cases[] = {
        {"a current address of 16 bits", 0, {0x00, 0x80}},
        {"a temporary address of 16 bits", 2, {0xFF, 0xFF}},
        {"fine X past 7", 4, {0x08}},
        {"a toggle that is no Boolean", 5, {0x01, 0x00}},
        {"a status with bits no flag has", 7, {0x1F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.ppu.accurate = true;
        SetRegisters(m);
        Bytes state = CaptureState(m);
        std::copy(c.bytes.begin(), c.bytes.end(), state.begin() + StateSize(1) + c.offset);
        EXPECT_EQ(CheckState(m, state.data(), state.size()), StateCheck::OutOfRange);
        WriteSlot(slot, state);
        ScrambleRegisters(m);
        const Bytes before = CaptureState(m);
        statusLines.clear();
        EXPECT_FALSE(LoadState(m, slot));
        EXPECT_EQ(statusLines, std::vector<std::string>{"The state in slot 3 is damaged"});
        EXPECT_EQ(CaptureState(m), before);

        m.ppu.accurate = false;
        EXPECT_EQ(CheckState(m, state.data(), state.size()), StateCheck::Ok);
        EXPECT_TRUE(LoadState(m, slot)) << "without the switch the bytes mean nothing";
    }
}

// A movie starts from the layout alone, both with the switch and without, so
// a movie plays whichever way it was recorded; with the switch on the
// recording goes on from the registers its playback derives.
TEST_F(ScrollStates, AMovieHoldsTheLayoutAndItsPlaybackStartsWhereTheRecordingDid) {
    SetAccurateEmulation(m, true);
    ASSERT_TRUE(StartForTest(m, TestRomPath("scroll_status_bar.nes")));
    RunFrames(m, 5);
    ASSERT_EQ(m.ppu.tempAddress, 0x2680) << "the mid-frame pair is not what the stored fields show";
    ASSERT_TRUE(StartMovieRecording(m, 1));
    const Bytes atStart = CaptureState(m);
    EXPECT_EQ(m.ppu.tempAddress, 0x0000);
    std::vector<uint64_t> recorded;
    for (int i = 0; i < 20; ++i) {
        RunFrame(m);
        recorded.push_back(FrameHash(m.ppu));
    }
    StopMovieRecording(m);
    EXPECT_EQ(ReadFile(dir.File("scroll_status_bar.mv1")).size(), StateSize(0) + 20 * 8);

    RunFrames(m, 3);
    ASSERT_TRUE(StartMoviePlayback(m, 1));
    EXPECT_EQ(CaptureState(m), atStart);
    std::vector<uint64_t> replayed;
    for (int i = 0; i < 20; ++i) {
        RunFrame(m);
        replayed.push_back(FrameHash(m.ppu));
    }
    EXPECT_EQ(replayed, recorded);
}

}  // namespace
}  // namespace tp::test
