// A stored state may hold only what a running machine can: anything else in
// a slot or a movie is refused as damaged, and every state a running game
// holds passes.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "StateRanges.h"
#include "cartridge/Banks.h"
#include "machine/SaveState.h"
#include "support/TestSupport.h"

namespace tp {

void PrintTo(StateCheck check, std::ostream* out) {
    static const char* const names[] = {"Ok", "Short", "OtherMapper", "OutOfRange"};
    *out << names[static_cast<int>(check)];
}

namespace test {
namespace {

using Bytes = std::vector<uint8_t>;

// The state of a freshly loaded numbered cartridge of the mapper.
Bytes FreshState(Machine& m, const TempDir& dir, int mapper) {
    PrepareMachine(m);
    CaptureMessages();  // mapper 16 warns on every load
    EXPECT_TRUE(StartForTest(m, WriteNumberedImage(dir, 8, 4, mapper)));
    return CaptureState(m);
}

class StateRanges : public test::MachineTest {};

TEST_F(StateRanges, ValuesARunningMachineNeverHoldsAreRefused) {
    TempDir dir;
    for (const RangedField& field : RangedFields()) {
        SCOPED_TRACE(field.name);
        Bytes state = FreshState(m, dir, std::max(field.mapper, 0));
        ASSERT_EQ(CheckState(m, state.data(), state.size()), StateCheck::Ok);
        for (int64_t value : field.good) {
            Bytes changed = state;
            PutField(changed, field, value);
            EXPECT_EQ(CheckState(m, changed.data(), changed.size()), StateCheck::Ok) << "value " << value;
        }
        for (int64_t value : field.bad) {
            Bytes changed = state;
            PutField(changed, field, value);
            EXPECT_EQ(CheckState(m, changed.data(), changed.size()), StateCheck::OutOfRange) << "value " << value;
        }
    }
}

// The counters that never stop on their own would overflow after some 38
// hours of play, and at once from a state taken at the end of their range:
// they stay at the end instead. Neither can fire from there.
TEST_F(StateRanges, CountersThatRunWithoutEndStopAtTheEndOfTheirRange) {
    struct Case {
        int mapper;
        size_t enableOffset;
        int32_t counter;
    };
    const Case cases[] = {{16, 26975, INT32_MIN}, {19, 26975, INT32_MAX}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE("mapper " + std::to_string(c.mapper));
        Bytes state = FreshState(m, dir, c.mapper);
        state[11] = 0x24;  // I set, so a request would be visible only as a count
        state[c.enableOffset] = 1;
        PutField(state, {"counter", c.mapper, 26976, 4, {}, {}}, c.counter);
        ASSERT_EQ(CheckState(m, state.data(), state.size()), StateCheck::Ok);
        RestoreState(m, state.data(), state.size());
        RunFrames(m, 2);
        EXPECT_EQ(c.mapper == 16 ? m.cartridge.mapper16IrqCounter : m.cartridge.mapper19IrqCounter, c.counter);
    }
}

std::vector<std::string> EveryCartridge() {
    std::vector<std::string> paths;
    for (const std::string& folder : {SharedRomPath(""), TestRomPath("")}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".nes") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What a save or a movie start would take, at every frame of 600, with
// either renderer and accurate emulation on and off: each must pass.
class RunningStates : public test::MachineTestWithParam<std::string> {};

bool checkedEveryFrame = true;
int framesChecked = 0;
Machine* checkedMachine = nullptr;  // the pump is the platform's, without a context
void CheckAtTheFramePump() {
    Machine& m = *checkedMachine;
    std::vector<uint8_t> state = CaptureState(m);
    StateCheck result = CheckState(m, state.data(), state.size());
    if (result != StateCheck::Ok && checkedEveryFrame) {
        ADD_FAILURE() << "frame " << m.frameLoop.frameCount << ": the running state is refused ("
                      << ::testing::PrintToString(result) << ")";
        checkedEveryFrame = false;  // one report per run is enough
    }
    ++framesChecked;
}

TEST_P(RunningStates, PassTheCheckAtEveryFrame) {
    TempDir dir;
    PrepareMachine(m);
    CaptureMessages();
    SetProgramDirectory(dir.path());
    checkedMachine = &m;
    SetPumpHandler(CheckAtTheFramePump);
    for (bool accurate : {false, true}) {
        for (bool tiles : {false, true}) {
            SCOPED_TRACE(std::string(tiles ? "tile-based" : "line-based") + (accurate ? ", accurate emulation" : ""));
            m.ppu.tileBased = tiles;
            checkedEveryFrame = true;
            framesChecked = 0;
            m.ppu.accurate = false;
            ASSERT_TRUE(StartForTest(m, GetParam()));
            SetAccurateEmulation(m, accurate);
            RunFrames(m, 600);
            EXPECT_EQ(framesChecked, 600);
        }
    }
    m.ppu.accurate = false;
    SetPumpHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cartridges, RunningStates, ::testing::ValuesIn(EveryCartridge()), [](const auto& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RunningStates);

}  // namespace
}  // namespace test
}  // namespace tp
