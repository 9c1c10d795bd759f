// The picture's kernels: every kernel the processor runs gives the plain
// kernel's pixels. Background lines: whatever the names, patterns, masks and
// fine scroll, over the backdrop or over what lies below, touching no other
// line. Conversion: whatever the indices and the table hold, converting
// exactly the runs of 32 indices that differ from the shadow.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ppu/Kernels.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

using kernels::Kernel;

constexpr std::size_t kPixels = 256 * 240;
constexpr Kernel kKernels[] = {Kernel::Plain, Kernel::Avx2};

// A row table like the renderer's, with every byte pattern in use.
std::vector<uint64_t> RandomRowTable(std::mt19937& random) {
    std::vector<uint64_t> table(65536);
    for (uint64_t& row : table) {
        row = 0;
        for (int i = 0; i < 8; ++i) row |= uint64_t{random() % 2 ? 0x10u : 0x0Cu | (random() % 4)} << (8 * i);
    }
    return table;
}

TEST(Kernels, EveryKernelDrawsThePlainBackgroundLines) {
    std::mt19937 random(11);
    const std::vector<uint64_t> table = RandomRowTable(random);
    std::vector<uint8_t> memory(0x4000);
    for (uint8_t& byte : memory) byte = static_cast<uint8_t>(random());
    std::vector<uint64_t> masks(64 + kernels::kTileReadAhead);
    for (uint64_t& mask : masks) mask = (0xF3u | (random() % 4) << 2) * 0x0101010101010101ull;
    // Ten lines: the eight drawn at most, and one either side that must stay.
    std::vector<uint8_t> lines(10 * 256);
    for (uint8_t& byte : lines) byte = static_cast<uint8_t>(random() % 0x20);

    for (bool composite : {false, true}) {
        for (int32_t rows : {1, 3, 8}) {
            for (int32_t coarse : {0, 5, 31}) {
                for (int32_t fine = 0; fine < 8; ++fine) {
                    kernels::BackgroundLines job{{memory.data() + 0x2100, memory.data() + 0x2520},
                                                 memory.data() + 0x1005,
                                                 masks.data(),
                                                 table.data(),
                                                 nullptr,
                                                 coarse,
                                                 fine,
                                                 rows,
                                                 composite};
                    std::vector<uint8_t> want = lines;
                    job.lines = want.data() + 256;
                    kernels::DrawBackgroundLines(Kernel::Plain, job);
                    for (Kernel kernel : kKernels) {
                        if (!kernels::Available(kernel)) continue;
                        std::vector<uint8_t> got = lines;
                        job.lines = got.data() + 256;
                        kernels::DrawBackgroundLines(kernel, job);
                        ASSERT_TRUE(got == want) << "kernel " << static_cast<int>(kernel) << ", composite "
                                                 << composite << ", rows " << rows << ", coarse " << coarse
                                                 << ", fine " << fine;
                    }
                }
            }
        }
    }
}

// A pattern table may be the last 4 KB of the cartridge's image: the last
// tile's last row is the last byte there is, and no kernel reads past it
// (which the address sanitizer sees).
TEST(Kernels, NoKernelReadsPastTheLastTileOfItsTable) {
    std::mt19937 random(5);
    const std::vector<uint64_t> table = RandomRowTable(random);
    std::vector<uint8_t> patterns(0x1000);
    for (uint8_t& byte : patterns) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> names(64, 0xFF);
    std::vector<uint64_t> masks(64 + kernels::kTileReadAhead, 0xFFFFFFFFFFFFFFFFull);
    struct Rows {
        int32_t first, count;  // pattern rows first .. first + count - 1
    } cases[] = {{0, 8}, {7, 1}, {4, 4}};
    for (const Rows& c : cases) {
        kernels::BackgroundLines job{{names.data(), names.data() + 32}, patterns.data() + c.first, masks.data(),
                                     table.data(), nullptr, 0, 3, c.count, false};
        std::vector<uint8_t> want(10 * 256, 0x10);
        job.lines = want.data() + 256;
        kernels::DrawBackgroundLines(Kernel::Plain, job);
        for (Kernel kernel : kKernels) {
            if (!kernels::Available(kernel)) continue;
            std::vector<uint8_t> got(10 * 256, 0x10);
            job.lines = got.data() + 256;
            kernels::DrawBackgroundLines(kernel, job);
            EXPECT_TRUE(got == want) << "kernel " << static_cast<int>(kernel) << ", rows from " << c.first;
        }
    }
}

// A table's four pages may lie anywhere, out of order, in different blocks
// of memory (a bank-switching cartridge's pages in its image, or in video
// memory): every kernel draws them as the same pages in one piece.
TEST(Kernels, PagesOutOfOrderDrawAsTheTableInOnePiece) {
    std::mt19937 random(23);
    const std::vector<uint64_t> table = RandomRowTable(random);
    std::vector<uint8_t> names(64);
    for (uint8_t& name : names) name = static_cast<uint8_t>(random());
    const uint8_t edges[8] = {0x00, 0x3F, 0x40, 0x7F, 0x80, 0xBF, 0xC0, 0xFF};  // each page's first and last tile
    std::memcpy(names.data(), edges, 8);
    std::vector<uint64_t> masks(64 + kernels::kTileReadAhead);
    for (uint64_t& mask : masks) mask = (0xF3u | (random() % 4) << 2) * 0x0101010101010101ull;
    std::vector<uint8_t> whole(0x1000);
    for (uint8_t& byte : whole) byte = static_cast<uint8_t>(random());
    // Pages 1 and 3 in one image among pages that are not the table's, page
    // 0 after them, page 2 on its own.
    std::vector<uint8_t> image(0x3000, 0x5A);
    std::vector<uint8_t> alone(0x400);
    std::memcpy(image.data() + 0x2800, whole.data() + 0x000, 0x400);
    std::memcpy(image.data() + 0x0400, whole.data() + 0x400, 0x400);
    std::memcpy(alone.data(), whole.data() + 0x800, 0x400);
    std::memcpy(image.data() + 0x1C00, whole.data() + 0xC00, 0x400);
    for (int32_t rowStart : {0, 3, 7}) {
        for (int32_t fine : {0, 5}) {
            for (bool composite : {false, true}) {
                kernels::BackgroundLines job{{names.data(), names.data() + 32}, whole.data() + rowStart, masks.data(),
                                             table.data(), nullptr, 0, fine, 8 - rowStart, composite};
                std::vector<uint8_t> want(10 * 256, 0x10);
                job.lines = want.data() + 256;
                kernels::DrawBackgroundLines(Kernel::Plain, job);
                kernels::PatternPages pages;
                const uint8_t* const where[4] = {image.data() + 0x2800, image.data() + 0x0400, alone.data(),
                                                 image.data() + 0x1C00};
                std::copy(where, where + 4, pages.pages);
                kernels::MakePageShifts(pages);
                job.patterns = where[0] + rowStart;
                for (Kernel kernel : kKernels) {
                    if (!kernels::Available(kernel)) continue;
                    std::vector<uint8_t> got(10 * 256, 0x10);
                    job.lines = got.data() + 256;
                    kernels::DrawPagedBackgroundLines(kernel, job, pages, rowStart);
                    EXPECT_TRUE(got == want) << "kernel " << static_cast<int>(kernel) << ", rows from " << rowStart
                                             << ", fine " << fine << ", composite " << composite;
                }
            }
        }
    }
}

constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Frame {
    std::vector<uint8_t> indices = std::vector<uint8_t>(kPixels);
    uint32_t lut32[32];
    uint16_t lut16[32];
};

TEST(Kernels, AnyByteButTheBackdropIsSeen) {
    for (Kernel kernel : kKernels) {
        if (!kernels::Available(kernel)) continue;
        std::vector<uint8_t> lines(10 * 256, 0x55);
        kernels::FillBackdrop(kernel, lines.data() + 256, 8 * 256);
        EXPECT_EQ(lines[255], 0x55);
        EXPECT_EQ(lines[9 * 256], 0x55);
        lines.erase(lines.begin(), lines.begin() + 256);
        lines.resize(8 * 256);
        EXPECT_TRUE(kernels::AllBackdrop(kernel, lines.data(), lines.size()));
        for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{1000}, lines.size() - 1}) {
            for (uint8_t value : {0x00, 0x11, 0x90}) {
                lines[at] = value;
                EXPECT_FALSE(kernels::AllBackdrop(kernel, lines.data(), lines.size())) << at << " " << int{value};
                lines[at] = 0x10;
            }
        }
    }
}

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
        kernels::Convert32(Kernel::Plain, frame.indices.data(), shadow.data(), want32.data(), kPixels, frame.lut32, true);
        kernels::Convert16(Kernel::Plain, frame.indices.data(), shadow.data(), want16.data(), kPixels, frame.lut16, true);
        for (std::size_t k = 0; k < kPixels; k += 997) ASSERT_EQ(want32[k], frame.lut32[frame.indices[k] & 0x1F]) << k;

        for (Kernel kernel : kKernels) {
            if (!kernels::Available(kernel)) continue;
            std::vector<uint32_t> got32(kPixels);
            std::vector<uint16_t> got16(kPixels);
            kernels::Convert32(kernel, frame.indices.data(), shadow.data(), got32.data(), kPixels, frame.lut32, true);
            kernels::Convert16(kernel, frame.indices.data(), shadow.data(), got16.data(), kPixels, frame.lut16, true);
            EXPECT_EQ(got32, want32) << "kernel " << static_cast<int>(kernel) << ", seed " << seed;
            EXPECT_EQ(got16, want16) << "kernel " << static_cast<int>(kernel) << ", seed " << seed;
            EXPECT_EQ(shadow, frame.indices);
        }
    }
}

TEST(Conversion, OnlyRunsThatDifferFromTheShadowAreConverted) {
    const Frame frame = RandomFrame(7);
    for (Kernel kernel : kKernels) {
        if (!kernels::Available(kernel)) continue;
        SCOPED_TRACE(static_cast<int>(kernel));
        std::vector<uint8_t> shadow = frame.indices;
        // Runs 0 and 5 differ in their first and their last index.
        shadow[0] ^= 1;
        shadow[5 * 32 + 31] ^= 1;
        std::vector<uint32_t> out(kPixels, kUntouched);
        kernels::Convert32(kernel, frame.indices.data(), shadow.data(), out.data(), kPixels, frame.lut32, false);
        for (std::size_t k = 0; k < kPixels; ++k) {
            const bool changedRun = k / 32 == 0 || k / 32 == 5;
            ASSERT_EQ(out[k], changedRun ? frame.lut32[frame.indices[k] & 0x1F] : kUntouched) << k;
        }
        EXPECT_EQ(shadow, frame.indices) << "the shadow takes the converted runs";
    }
}

}  // namespace
}  // namespace tp
