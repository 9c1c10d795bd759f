// The frame loop runs each opcode as its own compiled case, with operands
// from the code window and data through the page table; a single step runs
// it from the opcode tables through CpuRead and CpuWrite. Both must leave
// the machine exactly the same, for every opcode, from states that reach
// page crossings, decimal mode, zero-page pointers at $FF, device registers,
// cartridge RAM switched by a mapper write, the ends of the code windows and
// idle detection; with either grid, the coarse one and the console's.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/Banks.h"
#include "cpu/Opcodes.h"
#include "machine/Bus.h"
#include "machine/CpuSteps.h"
#include "machine/SaveState.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Everything an instruction can change, beyond the state layout.
struct Snapshot {
    std::vector<uint8_t> state;
    int32_t cycles = 0, budget = 0, executed = 0;
    uint8_t op = 0;
    bool sram = false, sprites = false;
    std::array<uint8_t, 22> apu{};
    uint8_t apuOn = 0, joypad = 0;
    std::array<int16_t, 4> channels{};
    std::array<uint8_t, 16> idle{};  // the counters of the code's instructions
    int32_t idleAt = 0;

    static Snapshot Capture(Machine& m, int32_t idleAt) {
        Snapshot s;
        s.state = CaptureState(m);
        s.cycles = m.cpu.cycles;
        s.budget = m.frameLoop.lineBudget;
        s.executed = m.cpu.executedCycles;
        s.op = m.cpu.opcode;
        s.sram = m.cartridge.prgRamEnabled;
        s.sprites = m.ppu.spriteWritten;
        std::memcpy(s.apu.data(), m.sound.registers, sizeof m.sound.registers);
        s.apuOn = m.sound.enabledChannels;
        s.joypad = m.joypad.index;
        std::memcpy(s.channels.data(), m.sound.channelWritten, sizeof m.sound.channelWritten);
        s.idleAt = idleAt;
        std::memcpy(s.idle.data(), m.cpu.idleCounts + idleAt, s.idle.size());
        return s;
    }
    void Restore(Machine& m) const {
        RestoreState(m, state.data(), state.size());
        m.cpu.cycles = cycles;
        m.frameLoop.lineBudget = budget;
        m.cpu.executedCycles = executed;
        m.cpu.opcode = op;
        m.cartridge.prgRamEnabled = sram;
        m.ppu.spriteWritten = sprites;
        std::memcpy(m.sound.registers, apu.data(), sizeof m.sound.registers);
        m.sound.enabledChannels = apuOn;
        m.joypad.index = joypad;
        std::memcpy(m.sound.channelWritten, channels.data(), sizeof m.sound.channelWritten);
        std::memcpy(m.cpu.idleCounts + idleAt, idle.data(), idle.size());
    }
    bool operator==(const Snapshot& other) const = default;
};

// Register sets: plain binary; and decimal mode with every flag set, the
// stack at its wrapping edge, a Y of 0 (STY $A001 switches cartridge RAM
// off) and idle detection on.
struct Registers {
    uint8_t a, x, y, p, s;
    bool idle;
};
constexpr Registers kRegisterSets[] = {{0x50, 0x20, 0xFF, 0x24, 0xFD, false}, {0x99, 0xFF, 0x00, 0xEF, 0x01, true}};
// Where the opcode sits: PRG, RAM, the last bytes of the RAM mirror and of
// the address space (operands past the window's end), cartridge RAM.
constexpr int32_t kPlaces[] = {0x8100, 0x0300, 0x07FE, 0xFFFE, 0x6100};
// Operand words: page crossings with X or Y, PPU status, sprite DMA (the
// console's CPU waits it out), the joypad port, cartridge RAM, mapper 4's RAM
// switch, the top of the address space.
constexpr uint16_t kOperands[] = {0x02F0, 0x12FF, 0x2002, 0x4014, 0x4016, 0x6010, 0xA001, 0xFFFF};

class CompiledDispatch : public test::MachineTest {
protected:
    void SetUp() override {
        test::PrepareMachine(m);
        // Mapper 4: $A001 switches cartridge RAM on and off.
        ASSERT_TRUE(test::StartForTest(m, test::WriteNumberedImage(dir, 8, 8, 4)));
        for (int i = 0; i < 2048; ++i) m.cpu.ram[i] = static_cast<uint8_t>(i * 7 + 3);
        // Zero-page words point at the operand words' targets.
        for (int z = 0; z < 256; z += 2) {
            uint16_t target = kOperands[(z / 2) % std::size(kOperands)];
            m.cpu.ram[z] = static_cast<uint8_t>(target);
            m.cpu.ram[z + 1] = static_cast<uint8_t>(target >> 8);
        }
        for (int i = 0; i < 8192; ++i) m.cartridge.prgRam[i] = static_cast<uint8_t>(i ^ 0x5A);
    }

    // Writes the code wherever it is, ROM included.
    void Place(int32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            int32_t a = at + static_cast<int32_t>(i);
            if (a < 0x2000) m.cpu.ram[a & 0x7FF] = bytes[i];
            else if (a >= 0x6000 && a < 0x8000) m.cartridge.prgRam[a & 0x1FFF] = bytes[i];
            else if (a >= 0x8000 && a <= 0xFFFF) test::PrgByte(m, a) = bytes[i];
        }
    }

    // One line's instructions, compiled or from the tables: how many ran and
    // the machine after them.
    std::pair<uint64_t, Snapshot> RunLine(bool compiled, int32_t idleAt) {
        const uint64_t start = m.cpu.instructionsExecuted;
        RunScanlineInstructions(m, compiled);
        return {m.cpu.instructionsExecuted - start, Snapshot::Capture(m, idleAt)};
    }

    test::TempDir dir;
};

TEST_F(CompiledDispatch, EveryOpcodeLeavesTheMachineAsTheTablesDo) {
    // With the loop check on and off: the compiled loop tests the line's end
    // and the code window its own way in each.
    for (const auto& [console, loopCheck] : {std::pair{false, true}, {false, false}, {true, true}, {true, false}}) {
        SetConsoleRules(m.cpu, console);
        SetLoopCheck(m.cpu, loopCheck);
        ASSERT_TRUE(OpcodeTablesHoldTheGrid(m.cpu));
        for (int op = 0; op < 256; ++op) {
            for (const Registers& r : kRegisterSets) {
                for (int32_t at : kPlaces) {
                    for (uint16_t operand : kOperands) {
                        // The opcode, its operand, then LDA $6010 to see cartridge RAM.
                        Place(at, {static_cast<uint8_t>(op), static_cast<uint8_t>(operand),
                                   static_cast<uint8_t>(operand >> 8), 0xAD, 0x10, 0x60});
                        m.cpu.a = r.a, m.cpu.x = r.x, m.cpu.y = r.y, m.cpu.p = r.p, m.cpu.s = r.s;
                        m.cpu.pc = at;
                        m.cartridge.prgRamEnabled = true;
                        m.cpu.idleDetection = r.idle;
                        m.ppu.scanline = 235;  // inside the idle watch, between the idle start line and 240
                        m.cpu.idleStartLine = 16;
                        m.cpu.idleCounts[(at + 1) & 0xFFFF] = 20;
                        m.cpu.cycles = 40;
                        // A second instruction runs when the first costs 6 cycles or fewer.
                        m.frameLoop.lineBudget = 46;
                        const Snapshot before = Snapshot::Capture(m, at);

                        uint64_t start = m.cpu.instructionsExecuted;
                        RunScanlineInstructions(m, true);
                        const uint64_t steps = m.cpu.instructionsExecuted - start;
                        const Snapshot compiledResult = Snapshot::Capture(m, at);

                        before.Restore(m);
                        for (uint64_t i = 0; i < steps; ++i) ExecuteOneInstruction(m);
                        const Snapshot tableResult = Snapshot::Capture(m, at);

                        ASSERT_EQ(compiledResult, tableResult)
                            << (console ? "console grid, " : "") << (loopCheck ? "" : "no loop check, ") << "opcode $"
                            << std::hex << op << " at $" << at
                            << ", operand $" << operand << ", A $" << int{r.a} << ", " << std::dec << steps << " steps";
                        before.Restore(m);
                    }
                }
            }
        }
    }
}

// Loops that repeat exactly are counted rather than run; a whole scanline of
// each must end on the same instruction, cycle and state as one run from
// the tables, whether or not the loop qualifies.
TEST_F(CompiledDispatch, LoopsEndTheScanlineWhereRunningThemWould) {
    struct Case {
        const char* loop;
        int32_t at;
        std::vector<uint8_t> code;
    } cases[] = {
        {"JMP to itself", 0x8100, {0x4C, 0x00, 0x81}},
        {"LDA zp; BEQ back", 0x8100, {0xA5, 0x40, 0xF0, 0xFC}},
        {"CMP zp; BNE back, in RAM", 0x0300, {0xC5, 0x41, 0xD0, 0xFC}},
        {"BIT cartridge RAM; BVC back", 0x8100, {0x2C, 0x00, 0x60, 0x50, 0xFB}},
        {"ADC #0; BCC back: the binary cycle in every iteration", 0x8100, {0x69, 0x00, 0x90, 0xFC}},
        {"LDA zp,X; AND #; ORA #; BMI back: still after one iteration", 0x8100,
         {0xB5, 0x40, 0x29, 0x0F, 0x09, 0x80, 0x30, 0xF8}},
        {"a branch over a JMP back", 0x8100, {0xA5, 0x42, 0xC9, 0x01, 0xD0, 0x03, 0xEA, 0xEA, 0xEA, 0x4C, 0x00, 0x81}},
        {"LDA $2002; BPL back: a read that changes nothing after the first", 0x8100, {0xAD, 0x02, 0x20, 0x10, 0xFB}},
        {"LDA $2002; AND #0; BEQ back: an effect in the first iteration only", 0x8100,
         {0xAD, 0x02, 0x20, 0x29, 0x00, 0xF0, 0xF9}},
        {"LDA $4016; JMP back: a read that moves the joypad index", 0x8100, {0xAD, 0x16, 0x40, 0x4C, 0x00, 0x81}},
        {"LDA $2007; JMP back: a read that moves the video address", 0x8100, {0xAD, 0x07, 0x20, 0x4C, 0x00, 0x81}},
        {"LDA $4015; JMP back: a read without effects", 0x8100, {0xAD, 0x15, 0x40, 0x4C, 0x00, 0x81}},
        {"INX; BNE back: X changes", 0x8100, {0xE8, 0xD0, 0xFD}},
        {"an INC in every other iteration: the registers repeat, the iterations do not", 0x8100,
         {0x8A, 0x49, 0x01, 0xAA, 0x29, 0x01, 0xF0, 0x02, 0xE6, 0x50, 0x4C, 0x00, 0x81}},
        {"STA zp; JMP back: a write", 0x8100, {0x85, 0x43, 0x4C, 0x00, 0x81}},
        {"PHA; PLA; JMP back: a push", 0x8100, {0x48, 0x68, 0x4C, 0x00, 0x81}},
        {"STA $2007; JMP back: a device write, the registers unchanged", 0x8100, {0x8D, 0x07, 0x20, 0x4C, 0x00, 0x81}},
        {"INC zp; LDA zp; BNE back", 0x8100, {0xE6, 0x44, 0xA5, 0x44, 0xD0, 0xFA}},
        // Countdowns, counted at once: past the line, ending inside it, at
        // their first iteration, upwards, nested.
        {"LDX #0; DEX; BNE back: a countdown longer than the line", 0x8100, {0xA2, 0x00, 0xCA, 0xD0, 0xFD}},
        {"LDX #9; DEX; BNE back; TXA; JMP back: a countdown that ends", 0x8100,
         {0xA2, 0x09, 0xCA, 0xD0, 0xFD, 0x8A, 0x4C, 0x05, 0x81}},
        {"LDY #1; DEY; BNE back: over after one", 0x8100, {0xA0, 0x01, 0x88, 0xD0, 0xFD, 0x4C, 0x05, 0x81}},
        {"LDY #$F0; INY; BNE back: upwards to zero", 0x8100, {0xA0, 0xF0, 0xC8, 0xD0, 0xFD, 0x4C, 0x05, 0x81}},
        {"LDX #$FE; INX; BNE back", 0x8100, {0xA2, 0xFE, 0xE8, 0xD0, 0xFD, 0x4C, 0x05, 0x81}},
        {"DEX; BNE back inside DEY; BNE back", 0x8100,
         {0xA0, 0x02, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xFA, 0x4C, 0x0A, 0x81}},
        {"DEX; BNE back in RAM", 0x0300, {0xCA, 0xD0, 0xFD, 0x4C, 0x03, 0x03}},
    };
    for (const Case& c : cases) {
        for (int32_t startCycles : {0, 37, 110}) {
            for (bool idle : {false, true}) {
                for (bool console : {false, true}) {
                    SetConsoleRules(m.cpu, console);
                    Place(c.at, c.code);
                    m.cpu.ram[0x40] = 0;
                    m.cpu.ram[0x42] = 0;
                    m.cartridge.prgRam[0] = 0x80;  // V clear: BIT $6000 keeps BVC looping
                    // Every counter starts afresh, wherever a loop that ends goes on to.
                    std::memset(m.cpu.idleCounts, 0, sizeof m.cpu.idleCounts);
                    m.cpu.a = 0x21, m.cpu.x = 0x05, m.cpu.y = 0, m.cpu.p = 0x24, m.cpu.s = 0xFD;
                    m.cpu.pc = c.at;
                    m.cartridge.prgRamEnabled = true;
                    m.cpu.idleDetection = idle;
                    m.ppu.scanline = 235;
                    m.cpu.idleStartLine = 16;
                    m.cpu.cycles = startCycles;
                    m.frameLoop.lineBudget = 114;
                    m.ppu.status = 0xC0;  // the first $2002 read clears both flags
                    m.ppu.firstWrite = 0;
                    const Snapshot before = Snapshot::Capture(m, c.at);
                    const auto [compiledSteps, compiledResult] = RunLine(true, c.at);
                    before.Restore(m);
                    const auto [tableSteps, tableResult] = RunLine(false, c.at);

                    EXPECT_EQ(compiledSteps, tableSteps)
                        << c.loop << ", from cycle " << startCycles << ", idle " << idle << ", console " << console;
                    EXPECT_TRUE(compiledResult == tableResult)
                        << c.loop << ", from cycle " << startCycles << ", idle " << idle << ", console " << console;
                    before.Restore(m);
                }
            }
        }
    }
}

// Straight runs of code look at the code window only where it could end
// before the line does: a run near the end of each window, entered from the
// line's start or by a jump, and one that switches cartridge RAM on and off
// under itself (the window forgotten), must end each line as the tables do.
TEST_F(CompiledDispatch, StraightRunsNearAWindowsEndEndTheLineAsTheTables) {
    struct Run {
        const char* what;
        std::vector<uint8_t> pattern;
    } runs[] = {
        {"LDA #; NOP; LDA abs; INX", {0xA9, 0x01, 0xEA, 0xAD, 0x10, 0x00, 0xE8}},
        {"cartridge RAM on, read, off (STA/STY $A001), read",
         {0xA9, 0x80, 0x8D, 0x01, 0xA0, 0xEA, 0xAD, 0x10, 0x60, 0x8C, 0x01, 0xA0, 0xE8, 0xAD, 0x10, 0x60}},
        // The bank at $A000 moved and back (bank select 7, then banks 3 and
        // 1) under the run: the code window is mapped anew.
        {"PRG switch at $A000 and back",
         {0xA9, 0x07, 0x8D, 0x00, 0x80, 0xA9, 0x03, 0x8D, 0x01, 0x80, 0xAD, 0x00, 0xA0, 0xA9, 0x01, 0x8D, 0x01, 0x80,
          0xE8}},
    };
    // The ends of a RAM mirror, of cartridge RAM, of the PRG banks at $8000
    // and $A000 (banks 0 and 1, in order in the image) and at $C000, and of
    // the address space.
    constexpr int32_t kWindowEnds[] = {0x0800, 0x8000, 0xA000, 0xC000, 0x10000};
    constexpr int32_t kDistances[] = {2, 3, 20, 61, 130, 200};
    enum class Entry { kLineStart, kJmp, kBranch, kJsr };
    // Banks 0 and 1 at $8000 and $A000.
    CpuWrite(m, 0x8000, 6);
    CpuWrite(m, 0x8001, 0);
    CpuWrite(m, 0x8000, 7);
    CpuWrite(m, 0x8001, 1);
    MapCpuPages(m);
    ASSERT_EQ(m.cpu.readPages[0x8000 >> kCpuPageShift], m.cpu.readPages[0xA000 >> kCpuPageShift])
        << "the banks at $8000 and $A000 lie in order";
    for (const Run& run : runs) {
        for (int32_t end : kWindowEnds) {
            for (int32_t distance : kDistances) {
                for (Entry entry : {Entry::kLineStart, Entry::kJmp, Entry::kBranch, Entry::kJsr}) {
                    for (int32_t startCycles : {0, 37, 110}) {
                        for (const auto& [console, loopCheck] :
                             {std::pair{false, true}, {false, false}, {true, true}, {true, false}}) {
                            SetConsoleRules(m.cpu, console);
                            SetLoopCheck(m.cpu, loopCheck);
                            const int32_t first = end - distance;
                            std::vector<uint8_t> code;
                            while (static_cast<int32_t>(code.size()) < distance + 24)
                                code.insert(code.end(), run.pattern.begin(), run.pattern.end());
                            Place(first, code);
                            int32_t at = first;
                            if (entry == Entry::kJmp) {
                                at = 0x8100;
                                Place(at, {0x4C, static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)});
                            } else if (entry == Entry::kJsr) {
                                at = 0x8100;
                                Place(at, {0x20, static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)});
                            } else if (entry == Entry::kBranch) {
                                // BNE over up to 127 bytes of BRKs, forward into the run.
                                const int32_t skip = distance < 127 ? 127 - distance : 0;
                                at = first - skip - 2;
                                std::vector<uint8_t> branch = {0xD0, static_cast<uint8_t>(skip)};
                                branch.resize(static_cast<size_t>(skip) + 2, 0x00);
                                Place(at, branch);
                            }
                            m.cpu.a = 0x21, m.cpu.x = 0x05, m.cpu.y = 0, m.cpu.p = 0x24, m.cpu.s = 0xFD;
                            m.cpu.pc = at;
                            m.cartridge.prgRamEnabled = true;
                            m.cpu.idleDetection = false;
                            m.ppu.scanline = 100;
                            m.cpu.cycles = startCycles;
                            m.frameLoop.lineBudget = 114;
                            const Snapshot before = Snapshot::Capture(m, first);
                            const auto [compiledSteps, compiledResult] = RunLine(true, first);
                            before.Restore(m);
                            const auto [tableSteps, tableResult] = RunLine(false, first);

                            const std::string where =
                                std::string(run.what) + ", " + std::to_string(distance) + " bytes before " +
                                std::to_string(end) + ", entry " + std::to_string(static_cast<int>(entry)) +
                                ", from cycle " + std::to_string(startCycles) + ", console " +
                                std::to_string(console) + ", loop check " + std::to_string(loopCheck);
                            EXPECT_EQ(compiledSteps, tableSteps) << where;
                            EXPECT_TRUE(compiledResult == tableResult) << where;
                            before.Restore(m);
                        }
                    }
                }
            }
        }
    }
}

// A line far longer than any scanline (cycles restored far below the
// budget) runs more instructions than the compiled loop counts in its
// clock: it must still end where the tables end it, with their count.
TEST_F(CompiledDispatch, ALineLongerThanTheCountHoldsEndsAsTheTables) {
    // NOPs across windows, then INX and a JMP back: X differs in every iteration.
    std::vector<uint8_t> code(0x3004, 0xEA);
    const uint8_t loopBack[] = {0xE8, 0x4C, 0x00, 0x81};
    std::copy(std::begin(loopBack), std::end(loopBack), code.end() - 4);
    Place(0x8100, code);
    for (bool loopCheck : {false, true}) {
        SetLoopCheck(m.cpu, loopCheck);
        m.cpu.a = 0x21, m.cpu.x = 0x05, m.cpu.y = 0, m.cpu.p = 0x24, m.cpu.s = 0xFD;
        m.cpu.pc = 0x8100;
        m.cpu.idleDetection = false;
        m.ppu.scanline = 100;
        m.cpu.cycles = -(1 << 22);
        m.frameLoop.lineBudget = 114;
        const Snapshot before = Snapshot::Capture(m, 0x8100);
        const auto [compiledSteps, compiledResult] = RunLine(true, 0x8100);
        before.Restore(m);
        const auto [tableSteps, tableResult] = RunLine(false, 0x8100);
        EXPECT_EQ(compiledSteps, tableSteps) << "loop check " << loopCheck;
        EXPECT_TRUE(compiledResult == tableResult) << "loop check " << loopCheck;
    }
}

// Branches whose loops keep failing to repeat stop being checked, and a
// check that counted nothing for a frame rests: over many lines and frames
// the machine still ends as with every iteration run from the tables.
TEST_F(CompiledDispatch, ALoopCheckThatGivesUpEndsAsTheTables) {
    // A countdown that is not one step (DEX; NOP; BNE) and then, for a few
    // frames, a wait that repeats (JMP to itself), then the countdown again.
    const std::vector<uint8_t> code = {0xA2, 0x00, 0xCA, 0xEA, 0xD0, 0xFC, 0xC6, 0x40, 0xD0, 0xF6,
                                       0xA5, 0x41, 0xF0, 0xFC, 0x4C, 0x00, 0x81};
    auto runFrames = [&](bool compiled) {
        Place(0x8100, code);
        m.cpu.ram[0x40] = 40;  // countdowns before the wait
        m.cpu.ram[0x41] = 0;
        m.cpu.a = m.cpu.x = m.cpu.y = 0, m.cpu.p = 0x24, m.cpu.s = 0xFD;
        m.cpu.pc = 0x8100;
        m.cpu.cycles = 0;
        m.cpu.idleDetection = false;
        ForgetLoops(m.cpu);
        m.frameLoop.lineBudget = 114;
        uint64_t steps = 0;
        for (int32_t frame = 0; frame < 40; ++frame) {
            if (frame == 30) m.cpu.ram[0x41] = 1;  // the wait ends, the countdowns begin again
            if (frame == 30) m.cpu.ram[0x40] = 200;
            for (int32_t line = 0; line < 262; ++line) {
                m.ppu.scanline = line;
                const uint64_t start = m.cpu.instructionsExecuted;
                RunScanlineInstructions(m, compiled);
                steps += m.cpu.instructionsExecuted - start;
                m.cpu.cycles -= m.frameLoop.lineBudget;
            }
            EndLoopCheckFrame(m.cpu);
        }
        return std::make_pair(steps, Snapshot::Capture(m, 0x8100));
    };
    const auto compiled = runFrames(true);
    const auto tables = runFrames(false);
    EXPECT_EQ(compiled.first, tables.first);
    EXPECT_TRUE(compiled.second == tables.second);
}

// A line's loop check starts afresh, even where a branch back past $0000
// leaves pc at -1 and the line before ended on the same branch with the
// same registers and counts.
TEST_F(CompiledDispatch, ABranchBackPastZeroNeverMeetsTheLineBeforesMark) {
    Place(0x0000, {0xD0, 0xFD});                     // BNE to -1, which reads as BRK
    Place(0xFFFE, {0x00, 0x81});                     // into NOPs to the end of the line
    Place(0x8100, std::vector<uint8_t>(120, 0xEA));
    m.cpu.a = 0x21, m.cpu.x = 0x05, m.cpu.y = 0, m.cpu.p = 0x24, m.cpu.s = 0xFD;
    m.cpu.pc = 0x0000;
    m.cpu.idleDetection = false;
    m.ppu.scanline = 100;
    m.cpu.cycles = 0;
    m.frameLoop.lineBudget = 114;
    const Snapshot before = Snapshot::Capture(m, 0);

    RunScanlineInstructions(m, false);
    const Snapshot tableResult = Snapshot::Capture(m, 0);
    for (int run = 0; run < 2; ++run) {
        before.Restore(m);
        RunScanlineInstructions(m, true);
        EXPECT_TRUE(Snapshot::Capture(m, 0) == tableResult) << "compiled run " << run;
    }
}

// The compiled cases are the grid: a table changed anywhere must rule them
// out; switching the console's rules takes the tables to its grid and back.
TEST_F(CompiledDispatch, AnyChangedTableEntryRulesOutTheCompiledCases) {
    SetConsoleRules(m.cpu, true);
    EXPECT_TRUE(OpcodeTablesHoldTheGrid(m.cpu));
    EXPECT_EQ(m.cpu.opcodes.instruction[0xA7], LAX);
    m.cpu.opcodes.cycles[0xA7] = 4;
    EXPECT_FALSE(OpcodeTablesHoldTheGrid(m.cpu));
    SetConsoleRules(m.cpu, false);
    EXPECT_EQ(m.cpu.opcodes.cycles[0xA7], 4) << "a changed table stays as it is";
    BuildOpcodeTables(m.cpu);
    EXPECT_TRUE(OpcodeTablesHoldTheGrid(m.cpu));
    m.cpu.opcodes.cycles[0xEA] = 5;
    EXPECT_FALSE(OpcodeTablesHoldTheGrid(m.cpu));
    BuildOpcodeTables(m.cpu);
    m.cpu.opcodes.instruction[0xA9] = INX;
    EXPECT_FALSE(OpcodeTablesHoldTheGrid(m.cpu));
    BuildOpcodeTables(m.cpu);
    m.cpu.opcodes.mode[0x4C] = kAbsInd;
    EXPECT_FALSE(OpcodeTablesHoldTheGrid(m.cpu));
    BuildOpcodeTables(m.cpu);
    EXPECT_TRUE(OpcodeTablesHoldTheGrid(m.cpu));
}

}  // namespace
}  // namespace tp
