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
     {0x668c85ad6e5b0afb, 0x20b8f1624a7a7055, 0x08eff885256d0037, 0xd52df5a14476d801, 0x51a6bc6860f95aa8,
      0x20b8f1624a7a7055}},
    {"mmc1_bank_lines.nes", true, false,
     {0x98e987f8d01a811f, 0x35bdd210339a4ad5, 0x3f56c9632338a9d5, 0xbce1d4f7df380701, 0xf50d482257c277a3,
      0x35bdd210339a4ad5}},
    {"mmc1_bank_lines.nes", false, true,
     {0x97aeb04eed3dd74f, 0xb8030cc03257a331, 0xffdd4239e8af27b5, 0xb8030cc03257a331, 0xc59244d22eb4ce36,
      0xab392b5d53854dd5}},
    {"mmc1_bank_lines.nes", true, true,
     {0xdd2173a8f10ec75b, 0xb8030cc03257a331, 0x6a85672cbf688f05, 0xb8030cc03257a331, 0x75bc67e82ba42e76,
      0xab392b5d53854dd5}},
    {"mmc3_bank_lines.nes", false, false,
     {0xaabb1f24b26f60ca, 0x01bcc1df863f11f5, 0xd3b9de59a1b6d299, 0xd5c09d960372edd5, 0x88e86acb4f7dea52,
      0x496496a29e595e7c}},
    {"mmc3_bank_lines.nes", true, false,
     {0x0f6cbccfb350b887, 0xa83224ebd0fffa75, 0x0980940cfbc20045, 0xd637dd47acad3ad5, 0x17d2a1efa9bcef7c,
      0xdab387e6868adf7c}},
    {"mmc3_bank_lines.nes", false, true,
     {0xd96951e3cd76409e, 0x07fcbdffe440f311, 0x3803ceb5d4b78395, 0xb25a5766f5877abb, 0x60c84f910f371da4,
      0xbfb4724764385300}},
    {"mmc3_bank_lines.nes", true, true,
     {0x7a5f689049d2ae20, 0x07fcbdffe440f311, 0x1c75a03cb4baf635, 0xb25a5766f5877abb, 0x71cd265be50fca09,
      0xbfb4724764385300}},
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
