// The conversion kernels: every kernel the processor runs gives the plain
// kernel's pixels, whatever the indices and the table hold, and converts
// exactly the runs of 32 indices that differ from the shadow.
#include <random>
#include <vector>

#include "hardware/Conversion.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using conversion::Kernel;

constexpr std::size_t kPixels = 256 * 240;
constexpr Kernel kKernels[] = {Kernel::Plain, Kernel::Avx2};
constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Frame {
    std::vector<uint8_t> indices = std::vector<uint8_t>(kPixels);
    uint32_t lut32[32];
    uint16_t lut16[32];
};

// Indices of every value, the renderer's below $20 and stray ones above, and
// table entries with every byte in use.
Frame RandomFrame(unsigned seed) {
    std::mt19937 random(seed);
    Frame frame;
    for (uint8_t& index : frame.indices) index = static_cast<uint8_t>(random() % 4 ? random() % 32 : random());
    for (int i = 0; i < 32; ++i) {
        frame.lut32[i] = static_cast<uint32_t>(random());
        frame.lut16[i] = static_cast<uint16_t>(random());
    }
    return frame;
}

TEST(Conversion, EveryKernelGivesThePlainPixels) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const Frame frame = RandomFrame(seed);
        std::vector<uint8_t> shadow(kPixels);
        std::vector<uint32_t> want32(kPixels);
        std::vector<uint16_t> want16(kPixels);
        conversion::Convert32(Kernel::Plain, frame.indices.data(), shadow.data(), want32.data(), kPixels, frame.lut32, true);
        conversion::Convert16(Kernel::Plain, frame.indices.data(), shadow.data(), want16.data(), kPixels, frame.lut16, true);
        for (std::size_t k = 0; k < kPixels; k += 997) ASSERT_EQ(want32[k], frame.lut32[frame.indices[k] & 0x1F]) << k;

        for (Kernel kernel : kKernels) {
            if (!conversion::Available(kernel)) continue;
            std::vector<uint32_t> got32(kPixels);
            std::vector<uint16_t> got16(kPixels);
            conversion::Convert32(kernel, frame.indices.data(), shadow.data(), got32.data(), kPixels, frame.lut32, true);
            conversion::Convert16(kernel, frame.indices.data(), shadow.data(), got16.data(), kPixels, frame.lut16, true);
            EXPECT_EQ(got32, want32) << "kernel " << static_cast<int>(kernel) << ", seed " << seed;
            EXPECT_EQ(got16, want16) << "kernel " << static_cast<int>(kernel) << ", seed " << seed;
            EXPECT_EQ(shadow, frame.indices);
        }
    }
}

TEST(Conversion, OnlyRunsThatDifferFromTheShadowAreConverted) {
    const Frame frame = RandomFrame(7);
    for (Kernel kernel : kKernels) {
        if (!conversion::Available(kernel)) continue;
        SCOPED_TRACE(static_cast<int>(kernel));
        std::vector<uint8_t> shadow = frame.indices;
        // Runs 0 and 5 differ in their first and their last index.
        shadow[0] ^= 1;
        shadow[5 * 32 + 31] ^= 1;
        std::vector<uint32_t> out(kPixels, kUntouched);
        conversion::Convert32(kernel, frame.indices.data(), shadow.data(), out.data(), kPixels, frame.lut32, false);
        for (std::size_t k = 0; k < kPixels; ++k) {
            const bool changedRun = k / 32 == 0 || k / 32 == 5;
            ASSERT_EQ(out[k], changedRun ? frame.lut32[frame.indices[k] & 0x1F] : kUntouched) << k;
        }
        EXPECT_EQ(shadow, frame.indices) << "the shadow takes the converted runs";
    }
}

}  // namespace
}  // namespace tp
