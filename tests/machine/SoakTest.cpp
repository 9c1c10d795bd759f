// A long session with a mapper-4 game: a save every 10 frames into rotating
// slots, a restore every 50, each restore exactly the state that was saved.
#include <array>

#include "machine/SaveState.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Keys that change now and then, so the game goes somewhere.
void SampleKeys(void*, uint8_t (&buttons)[8], int32_t frameCount) {
    for (uint8_t& button : buttons) button = 0x40;
    int phase = frameCount % 120;
    if (phase < 3) buttons[3] = 0x41;                               // Start
    else if (phase > 30 && phase < 70) buttons[4 + frameCount / 120 % 4] = 0x41;  // a direction
    if (frameCount % 7 == 0) buttons[0] = 0x41;                     // A
}

struct Soak {
    Machine* machine = nullptr;
    std::array<Bytes, 10> saved;
    int saves = 0;
    int restores = 0;
    int mismatches = 0;
};
Soak* soak = nullptr;

// Runs where the window's commands run: in the event pump of scanline 240.
void SaveAndRestore() {
    Machine& m = *soak->machine;
    if (m.frameLoop.frameCount % 10 == 0) {
        int32_t slot = m.frameLoop.frameCount / 10 % 10;
        soak->saved[slot] = CaptureState(m);
        if (!SaveState(m, slot)) ADD_FAILURE() << "save at frame " << m.frameLoop.frameCount;
        ++soak->saves;
    }
    if (m.frameLoop.frameCount % 50 == 25) {
        int32_t slot = m.frameLoop.frameCount / 50 * 3 % 10;  // each slot in turn, saved up to 100 frames ago
        if (soak->saved[slot].empty()) return;
        if (!LoadState(m, slot)) {
            ADD_FAILURE() << "restore at frame " << m.frameLoop.frameCount;
            return;
        }
        ++soak->restores;
        if (CaptureState(m) != soak->saved[slot] && soak->mismatches++ == 0)
            ADD_FAILURE() << "slot " << slot << " restored at frame " << m.frameLoop.frameCount
                          << " differs from what was saved";
    }
}

class SoakTest : public test::MachineTestWithParam<std::string> {};

TEST_P(SoakTest, EveryRestoreReproducesTheSavedState) {
    if (GetParam().rfind(SharedRomPath(""), 0) == 0 && !FileExists(GetParam()))
        GTEST_SKIP() << "public test cartridge " << GetParam() << " not found";
    TempDir dir;
    PrepareMachine(m);
    SetProgramDirectory(dir.path());
    m.joypad.sampler = SampleKeys;
    Soak state;
    state.machine = &m;
    soak = &state;
    SetPumpHandler(SaveAndRestore);
    ASSERT_TRUE(StartForTest(m, GetParam()));
    RunFrames(m, 3000);
    SetPumpHandler(nullptr);
    EXPECT_EQ(state.saves, 300);
    EXPECT_EQ(state.restores, 59);
    EXPECT_EQ(state.mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Mapper4, SoakTest,
                         ::testing::Values(TestRomPath("mapper_mmc3_irq.nes"), SharedRomPath("smwstomp.nes")),
                         [](const auto& info) { return info.index == 0 ? "OwnCartridge" : "smwstomp"; });

}  // namespace
}  // namespace tp::test
