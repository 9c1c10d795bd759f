// A cartridge that switches PRG and CHR banks every few lines: its pictures,
// its states, and what follows a restore, in the same machine or in another,
// are those the program made when every switch copied the banks.
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "machine/FrameLoop.h"
#include "machine/SaveState.h"
#include "ppu/Presentation.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

// What the program makes of the cartridge: the pictures of frames 1-120
// and the state after them; then, restoring the state of frame 31, the
// pictures of the next 40 frames and the state after them, in the same
// machine and in a machine of its own (a state holds no more than its
// layout, so these need not repeat frames 32-71).
struct Seen {
    uint64_t pictures, state, restored, restoredState, elsewhere, elsewhereState;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
    char text[160];
    std::snprintf(text, sizeof text, "{%016llx %016llx %016llx %016llx %016llx %016llx}",
                  static_cast<unsigned long long>(seen.pictures), static_cast<unsigned long long>(seen.state),
                  static_cast<unsigned long long>(seen.restored), static_cast<unsigned long long>(seen.restoredState),
                  static_cast<unsigned long long>(seen.elsewhere), static_cast<unsigned long long>(seen.elsewhereState));
    *out << text;
}

// Taken from the program when every switch copied its banks.
struct Mode {
    const char* cartridge;
    bool tileBased;
    bool accurate;
    Seen expected;
};

constexpr Mode kModes[] = {
    {"mmc1_bank_lines.nes", false, false,
     {0x668c85ad6e5b0afb, 0xd13111316c6e22d5, 0x08eff885256d0037, 0x66fe32d5a4ae3b29, 0x51a6bc6860f95aa8,
      0xd13111316c6e22d5}},
    {"mmc1_bank_lines.nes", true, false,
     {0x98e987f8d01a811f, 0x6352e0602495f4d5, 0x3f56c9632338a9d5, 0x91cdc244224b7429, 0xf50d482257c277a3,
      0x6352e0602495f4d5}},
    {"mmc1_bank_lines.nes", false, true,
     {0x41203a6077cc0ad6, 0x296868e7041d8fb1, 0x54605d7214eeb785, 0x296868e7041d8fb1, 0xc59244d22eb4ce36,
      0xe3131461aa3a351d}},
    {"mmc1_bank_lines.nes", true, true,
     {0xc1ee575673c2dae9, 0x296868e7041d8fb1, 0x6a85672cbf688f05, 0x296868e7041d8fb1, 0x75bc67e82ba42e76,
      0xe3131461aa3a351d}},
    {"mmc3_bank_lines.nes", false, false,
     {0xc091d4c57d87bf5c, 0x0166266a1a6c1515, 0xefb3ce695bf1a0cd, 0x4ba849fed071b505, 0x2681acae05219826,
      0x89755e2b16031038}},
    {"mmc3_bank_lines.nes", true, false,
     {0x5fc40538529f9c99, 0xce5ce51e03c87695, 0x86c1631a769c3d85, 0x530c9063c53a2f05, 0x279acaac1187d00d,
      0x9dfba200c9f1cc38}},
    {"mmc3_bank_lines.nes", false, true,
     {0x1223a7efce126a0e, 0xcb1532ff71669389, 0x8b1b093147fcfbd5, 0x0f1708624a1a7a27, 0x538436c6128bf902,
      0xe23f4196c04129d8}},
    {"mmc3_bank_lines.nes", true, true,
     {0x13af8b80cb650052, 0xcb1532ff71669389, 0xcba1faea6f4fc315, 0x0f1708624a1a7a27, 0x604245b33340b92a,
      0xe23f4196c04129d8}},
};

// The machine as the runner sets it up for the mode.
void Start(Machine& m, const Mode& mode) {
    PrepareMachine(m);
    SetConsoleRules(m.cpu, mode.accurate);
    ASSERT_TRUE(StartForTest(m, TestRomPath(mode.cartridge)));
    m.ppu.tileBased = mode.tileBased;
    SetAccurateEmulation(m, mode.accurate);
}

uint64_t StateHash(Machine& m) {
    const std::vector<uint8_t> state = CaptureState(m);
    return HashBytes(kHashStart, state.data(), state.size());
}

// The hash of the pictures of the next frames.
uint64_t PicturesOf(Machine& m, int frames) {
    uint64_t hash = kHashStart;
    for (int i = 0; i < frames; ++i) {
        RunFrame(m);
        const uint64_t picture = FrameHash(m.ppu);
        hash = HashBytes(hash, reinterpret_cast<const uint8_t*>(&picture), sizeof picture);
    }
    return hash;
}

Seen Measure(Machine& m, const Mode& mode) {
    Seen seen{};
    Start(m, mode);
    const uint64_t first = PicturesOf(m, 31);
    const std::vector<uint8_t> state = CaptureState(m);
    const uint64_t rest = PicturesOf(m, 89);
    seen.pictures = HashBytes(first, reinterpret_cast<const uint8_t*>(&rest), sizeof rest);
    seen.state = StateHash(m);

    RestoreState(m, state.data(), state.size());
    seen.restored = PicturesOf(m, 40);
    seen.restoredState = StateHash(m);

    auto other = std::make_unique<Machine>();
    Start(*other, mode);
    RestoreState(*other, state.data(), state.size());
    seen.elsewhere = PicturesOf(*other, 40);
    seen.elsewhereState = StateHash(*other);
    return seen;
}

TEST(BankSwitchLines, PicturesStatesAndRestoresAreThoseOfCopiedBanks) {
    for (const Mode& mode : kModes) {
        auto m = std::make_unique<Machine>();
        const Seen seen = Measure(*m, mode);
        EXPECT_EQ(seen, mode.expected) << mode.cartridge << (mode.tileBased ? ", tiles" : ", lines")
                                       << (mode.accurate ? ", accurate" : "");
    }
}

}  // namespace
}  // namespace tp::test
