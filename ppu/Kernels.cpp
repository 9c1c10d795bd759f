// The picture's inner loops. The background kernels draw a line's tiles
// into a strip aligned to them and place it on the line by the fine scroll
// (without one, straight onto the line);
// the vector one gathers the patterns of eight tiles at once and then their
// rows from the row table. The
// conversion kernels keep the 32-entry colour table as byte planes and look
// 32 indices up at once with byte shuffles: the low 16 entries through one
// shuffle, the high 16 through another, each shuffle zeroing the lanes the
// other one serves.
#include "ppu/Kernels.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TP_X86_KERNELS 1
#endif

namespace tp::kernels {

namespace {

constexpr std::size_t kRun = 32;
constexpr uint8_t kIndexMask = 0x1F;

template <typename Pixel, typename Entry>
void ConvertPlain(const uint8_t* indices, uint8_t* shadow, Pixel* out, std::size_t count, const Entry* lut, bool all) {
    for (std::size_t k = 0; k < count; k += kRun) {
        if (!all && std::memcmp(indices + k, shadow + k, kRun) == 0) continue;
        std::memcpy(shadow + k, indices + k, kRun);
        for (std::size_t i = 0; i < kRun; ++i) out[k + i] = static_cast<Pixel>(lut[indices[k + i] & kIndexMask]);
    }
}

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

inline uint64_t OverBelow(uint64_t pixels, uint64_t below) {
    uint64_t backdrop = ((pixels >> 4) & kEveryByte) * 0xFF;
    return pixels ^ ((pixels ^ below) & backdrop);
}

// The strip: the tiles' rows side by side from the first tile's left edge.
constexpr int32_t kStripStride = (kStripTiles + kTileReadAhead) * 8;
constexpr int32_t kMostRows = 8;  // a tile's
using Strip = uint8_t[kMostRows][kStripStride];

// The two name rows side by side, with room for reading on.
using Names = uint8_t[64 + kTileReadAhead];

// Only the tiles on the screen: without a fine scroll the last one lies
// wholly past it.
int32_t TilesShown(int32_t fine) { return fine ? kStripTiles : kStripTiles - 1; }

// Where the tiles' rows go: without a fine scroll straight onto the lines,
// which the shown tiles cover exactly; else into the strip, which takes what
// the lines hold where the tiles will go over it.
struct Target {
    uint8_t* at;
    int32_t stride;
};
Target TargetOf(const BackgroundLines& job, Strip& strip) {
    if (job.fine == 0) return {job.lines, 256};
    if (job.composite) {
        for (int32_t k = 0; k < job.rowCount; ++k) {
            std::memset(strip[k], 0, 8);  // off the screen: nothing in particular
            std::memset(strip[k] + 256, 0, kStripStride - 256);
            std::memcpy(strip[k] + job.fine, job.lines + k * 256, 256);
        }
    }
    return {strip[0], kStripStride};
}

// Where a tile's pattern rows lie: from patterns in one piece, or (kPaged)
// in the page of pages its name falls in, from rowStart on.
template <bool kPaged>
inline const uint8_t* TilePatterns(const uint8_t* patterns, const uint8_t* const* pages, int32_t rowStart,
                                   uint8_t name) {
    if constexpr (kPaged) return pages[name >> 6] + rowStart + (name & 63u) * 16u;
    else return patterns + name * 16u;
}

template <bool kPaged>
void DrawTileRowsPlain(const uint8_t* names, const BackgroundLines& job, int32_t first, int32_t last,
                       Target target, const uint8_t* const* pages, int32_t rowStart) {
    // Read once: the stores to the lines might otherwise have changed them.
    const uint8_t* patterns = job.patterns;
    const uint64_t* masks = job.masks + job.coarse;
    const uint64_t* rowTable = job.rowTable;
    const int32_t rowCount = job.rowCount < kMostRows ? job.rowCount : kMostRows;
    const bool composite = job.composite;
    for (int32_t t = first; t < last; ++t) {
        const uint8_t* pattern = TilePatterns<kPaged>(patterns, pages, rowStart, names[t]);
        uint8_t* dst = target.at + t * 8;
        for (int32_t k = 0; k < rowCount; ++k, dst += target.stride) {
            uint64_t pixels = rowTable[uint32_t{pattern[k]} << 8 | pattern[k + 8]] & masks[t];
            if (composite) {
                uint64_t below;
                std::memcpy(&below, dst, 8);
                pixels = OverBelow(pixels, below);
            }
            std::memcpy(dst, &pixels, 8);
        }
    }
}

template <bool kPaged>
void DrawBackgroundLinesPlain(const BackgroundLines& job, const uint8_t* const* pages, int32_t rowStart) {
    Names names;
    std::memcpy(names, job.names[0], 32);
    std::memcpy(names + 32, job.names[1], 32);
    std::memset(names + 64, 0, kTileReadAhead);
    Strip strip;
    const Target target = TargetOf(job, strip);
    DrawTileRowsPlain<kPaged>(names + job.coarse, job, 0, TilesShown(job.fine), target, pages, rowStart);
    if (target.at == job.lines) return;
    for (int32_t k = 0; k < job.rowCount; ++k) std::memcpy(job.lines + k * 256, strip[k] + job.fine, 256);
}

void DrawBackgroundLinesPlain(const BackgroundLines& job) { DrawBackgroundLinesPlain<false>(job, nullptr, 0); }

void DrawPagedBackgroundLinesPlain(const BackgroundLines& job, const PatternPages& table, int32_t rowStart) {
    DrawBackgroundLinesPlain<true>(job, table.pages, rowStart);
}

bool AllBackdropPlain(const uint8_t* bytes, std::size_t count) {
    uint64_t differ = 0;
    for (std::size_t i = 0; i < count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        differ |= word ^ 0x1010101010101010ull;
    }
    return differ == 0;
}

#ifdef TP_X86_KERNELS

__attribute__((target("avx2"))) bool AllBackdropAvx2(const uint8_t* bytes, std::size_t count) {
    const __m256i backdrop = _mm256_set1_epi8(0x10);
    __m256i differ = _mm256_setzero_si256();
    for (std::size_t i = 0; i < count; i += 32)
        differ = _mm256_or_si256(
            differ, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)), backdrop));
    return _mm256_testz_si256(differ, differ);
}

__attribute__((target("avx2"))) void FillBackdropAvx2(uint8_t* bytes, std::size_t count) {
    const __m256i backdrop = _mm256_set1_epi8(0x10);
    for (std::size_t i = 0; i < count; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), backdrop);
}

// Row k of eight tiles (pattern offsets from patterns) into dst.
__attribute__((target("avx2"), always_inline)) inline void DrawEightTileRows(const uint8_t* patterns, __m256i offsets,
                                                                             __m256i mask0, __m256i mask1,
                                                                             const long long* table, uint8_t* dst,
                                                                             bool composite) {
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    // Four bytes of each tile: from its low plane row on (the first is the
    // row), and up to its high plane row (the last is the row), so that no
    // read reaches past the tile: a pattern table may end where its bank
    // ends in the cartridge's image.
    const __m256i low = _mm256_i32gather_epi32(reinterpret_cast<const int*>(patterns), offsets, 1);
    const __m256i high = _mm256_i32gather_epi32(reinterpret_cast<const int*>(patterns + 5), offsets, 1);
    const __m256i rows = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(low, lowByte), 8), _mm256_srli_epi32(high, 24));
    __m256i pixels0 = _mm256_and_si256(_mm256_i32gather_epi64(table, _mm256_castsi256_si128(rows), 8), mask0);
    __m256i pixels1 = _mm256_and_si256(_mm256_i32gather_epi64(table, _mm256_extracti128_si256(rows, 1), 8), mask1);
    auto* target = reinterpret_cast<__m256i*>(dst);
    if (composite) {
        const __m256i backdropBit = _mm256_set1_epi8(0x10);
        const __m256i below0 = _mm256_loadu_si256(target), below1 = _mm256_loadu_si256(target + 1);
        pixels0 =
            _mm256_blendv_epi8(pixels0, below0, _mm256_cmpeq_epi8(_mm256_and_si256(pixels0, backdropBit), backdropBit));
        pixels1 =
            _mm256_blendv_epi8(pixels1, below1, _mm256_cmpeq_epi8(_mm256_and_si256(pixels1, backdropBit), backdropBit));
    }
    _mm256_storeu_si256(target, pixels0);
    _mm256_storeu_si256(target + 1, pixels1);
}

// Tiles 0-31 of the strip, eight at a time.
template <bool kComposite>
__attribute__((target("avx2"), always_inline)) inline void DrawStripTilesAvx2(const uint8_t* shown,
                                                                              const uint8_t* patterns,
                                                                              const uint64_t* masks,
                                                                              const long long* table, Target target,
                                                                              int32_t rowCount) {
#pragma GCC unroll 4
    for (int32_t t = 0; t < 32; t += 8) {
        // The eight tiles' pattern offsets, and their palette masks.
        const __m256i offsets = _mm256_slli_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shown + t))), 4);
        const __m256i mask0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + t));
        const __m256i mask1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + t + 4));
        if (rowCount == 1) {
            DrawEightTileRows(patterns, offsets, mask0, mask1, table, target.at + t * 8, kComposite);
            continue;
        }
        for (int32_t k = 0; k < rowCount; ++k)
            DrawEightTileRows(patterns + k, offsets, mask0, mask1, table, target.at + k * target.stride + t * 8,
                              kComposite);
    }
}

// The same where the tiles' patterns lie at patterns plus their name x 16
// plus what their page adds (pageShifts, a 32-bit lane for each of pages
// 0-3: how much further the page lies than it would in one piece).
template <bool kComposite>
__attribute__((target("avx2"), always_inline)) inline void DrawPagedStripTilesAvx2(const uint8_t* shown,
                                                                              const uint8_t* patterns,
                                                                              __m256i pageShifts,
                                                                              const uint64_t* masks,
                                                                              const long long* table, Target target,
                                                                              int32_t rowCount) {
#pragma GCC unroll 4
    for (int32_t t = 0; t < 32; t += 8) {
        // The eight tiles' pattern offsets, and their palette masks.
        const __m256i names = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(shown + t)));
        const __m256i offsets = _mm256_add_epi32(_mm256_slli_epi32(names, 4),
                                                 _mm256_permutevar8x32_epi32(pageShifts, _mm256_srli_epi32(names, 6)));
        const __m256i mask0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + t));
        const __m256i mask1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + t + 4));
        if (rowCount == 1) {
            DrawEightTileRows(patterns, offsets, mask0, mask1, table, target.at + t * 8, kComposite);
            continue;
        }
        for (int32_t k = 0; k < rowCount; ++k)
            DrawEightTileRows(patterns + k, offsets, mask0, mask1, table, target.at + k * target.stride + t * 8,
                              kComposite);
    }
}

__attribute__((target("avx2"))) void DrawBackgroundLinesAvx2(const BackgroundLines& job) {
    Names names;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(names),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.names[0])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(names + 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.names[1])));
    std::memset(names + 64, 0, kTileReadAhead);
    Strip strip;
    const Target target = TargetOf(job, strip);
    const uint8_t* shown = names + job.coarse;
    // Read once: the stores to the lines might otherwise have changed them.
    const uint8_t* patterns = job.patterns;
    const uint64_t* masks = job.masks + job.coarse;
    const auto* table = reinterpret_cast<const long long*>(job.rowTable);
    const int32_t rowCount = job.rowCount;
    if (job.composite) DrawStripTilesAvx2<true>(shown, patterns, masks, table, target, rowCount);
    else DrawStripTilesAvx2<false>(shown, patterns, masks, table, target, rowCount);
    if (target.at == job.lines) return;
    DrawTileRowsPlain<false>(shown, job, 32, kStripTiles, target, nullptr, 0);
    for (int32_t k = 0; k < job.rowCount; ++k) {
        auto* line = reinterpret_cast<__m256i*>(job.lines + k * 256);
        const auto* from = reinterpret_cast<const __m256i*>(strip[k] + job.fine);
        for (int i = 0; i < 8; ++i) _mm256_storeu_si256(line + i, _mm256_loadu_si256(from + i));
    }
}


__attribute__((target("avx2"))) void DrawPagedBackgroundLinesAvx2(const BackgroundLines& job, const PatternPages& table,
                                                                   int32_t rowStart) {
    if (!table.withinReach) [[unlikely]]
        return DrawPagedBackgroundLinesPlain(job, table, rowStart);
    const __m256i pageShifts = _mm256_load_si256(reinterpret_cast<const __m256i*>(table.shifts));
    // As DrawBackgroundLinesAvx2, with the pages.
    Names names;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(names),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.names[0])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(names + 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.names[1])));
    std::memset(names + 64, 0, kTileReadAhead);
    Strip strip;
    const Target target = TargetOf(job, strip);
    const uint8_t* shown = names + job.coarse;
    const uint64_t* masks = job.masks + job.coarse;
    const auto* rows = reinterpret_cast<const long long*>(job.rowTable);
    if (job.composite) DrawPagedStripTilesAvx2<true>(shown, job.patterns, pageShifts, masks, rows, target, job.rowCount);
    else DrawPagedStripTilesAvx2<false>(shown, job.patterns, pageShifts, masks, rows, target, job.rowCount);
    if (target.at == job.lines) return;
    DrawTileRowsPlain<true>(shown, job, 32, kStripTiles, target, table.pages, rowStart);
    for (int32_t k = 0; k < job.rowCount; ++k) std::memcpy(job.lines + k * 256, strip[k] + job.fine, 256);
}

// Byte b of the table's entries as two shuffle tables, entries 0-15 and 16-31,
// each in both 128-bit lanes.
template <typename Entry>
struct BytePlane {
    __m256i low, high;
    __attribute__((target("avx2"))) BytePlane(const Entry* lut, int byte) {
        alignas(16) uint8_t bytes[32];
        for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(lut[i] >> (8 * byte));
        low = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
        high = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16)));
    }
    // Shuffle indices: the entry's low four bits, with bit 7 set (a zero) in
    // the lanes of the other half.
    __attribute__((target("avx2"))) __m256i Lookup(__m256i forLow, __m256i forHigh) const {
        return _mm256_or_si256(_mm256_shuffle_epi8(low, forLow), _mm256_shuffle_epi8(high, forHigh));
    }
};

// The next 32 indices, masked, into run; false when they are the shadow's
// (the pixels are already there). The shadow takes them otherwise.
__attribute__((target("avx2"))) inline bool NextRun(const uint8_t* indices, uint8_t* shadow, bool all,
                                                     __m256i& run) {
    run = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices));
    if (!all) {
        __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shadow));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(run, old)) == -1) return false;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(shadow), run);
    run = _mm256_and_si256(run, _mm256_set1_epi8(kIndexMask));
    return true;
}

__attribute__((target("avx2"))) void Convert32Avx2(const uint8_t* indices, uint8_t* shadow, uint32_t* out,
                                                    std::size_t count, const uint32_t* lut, bool all) {
    const BytePlane<uint32_t> plane[4] = {{lut, 0}, {lut, 1}, {lut, 2}, {lut, 3}};
    // Entries 0-15 become 0x70-0x7F and 16-31 0x80-0x8F (zeroed) for the low
    // shuffle; for the high one 16-31 become 0x00-0x0F and 0-15 0xF0-0xFF.
    const __m256i toLow = _mm256_set1_epi8(0x70), toHigh = _mm256_set1_epi8(0x10);
    // The unpacking below works within 128-bit lanes; with the indices'
    // dwords in this order its four results are pixels 0-7, 8-15, 16-23, 24-31.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (std::size_t k = 0; k < count; k += kRun) {
        __m256i run;
        if (!NextRun(indices + k, shadow + k, all, run)) continue;
        run = _mm256_permutevar8x32_epi32(run, order);
        const __m256i forLow = _mm256_add_epi8(run, toLow), forHigh = _mm256_sub_epi8(run, toHigh);
        const __m256i b0 = plane[0].Lookup(forLow, forHigh), b1 = plane[1].Lookup(forLow, forHigh);
        const __m256i b2 = plane[2].Lookup(forLow, forHigh), b3 = plane[3].Lookup(forLow, forHigh);
        const __m256i low01 = _mm256_unpacklo_epi8(b0, b1), high01 = _mm256_unpackhi_epi8(b0, b1);
        const __m256i low23 = _mm256_unpacklo_epi8(b2, b3), high23 = _mm256_unpackhi_epi8(b2, b3);
        auto* dst = reinterpret_cast<__m256i*>(out + k);
        _mm256_storeu_si256(dst + 0, _mm256_unpacklo_epi16(low01, low23));
        _mm256_storeu_si256(dst + 1, _mm256_unpackhi_epi16(low01, low23));
        _mm256_storeu_si256(dst + 2, _mm256_unpacklo_epi16(high01, high23));
        _mm256_storeu_si256(dst + 3, _mm256_unpackhi_epi16(high01, high23));
    }
}

__attribute__((target("avx2"))) void Convert16Avx2(const uint8_t* indices, uint8_t* shadow, uint16_t* out,
                                                    std::size_t count, const uint16_t* lut, bool all) {
    const BytePlane<uint16_t> plane[2] = {{lut, 0}, {lut, 1}};
    const __m256i toLow = _mm256_set1_epi8(0x70), toHigh = _mm256_set1_epi8(0x10);
    for (std::size_t k = 0; k < count; k += kRun) {
        __m256i run;
        if (!NextRun(indices + k, shadow + k, all, run)) continue;
        // Quadwords 0, 2, 1, 3, so that the in-lane unpacking gives pixels
        // 0-15 and 16-31.
        run = _mm256_permute4x64_epi64(run, 0xD8);
        const __m256i forLow = _mm256_add_epi8(run, toLow), forHigh = _mm256_sub_epi8(run, toHigh);
        const __m256i b0 = plane[0].Lookup(forLow, forHigh), b1 = plane[1].Lookup(forLow, forHigh);
        auto* dst = reinterpret_cast<__m256i*>(out + k);
        _mm256_storeu_si256(dst + 0, _mm256_unpacklo_epi8(b0, b1));
        _mm256_storeu_si256(dst + 1, _mm256_unpackhi_epi8(b0, b1));
    }
}

#endif

}  // namespace

bool Available(Kernel kernel) {
    switch (kernel) {
        case Kernel::Plain: return true;
        case Kernel::Avx2:
#ifdef TP_X86_KERNELS
            // Maybe asked from a static initializer (a machine made there),
            // before the compiler's own detection has run.
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

namespace {
BackgroundKernel BackgroundKernelOf(Kernel kernel) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2) return DrawBackgroundLinesAvx2;
#endif
    (void)kernel;
    return DrawBackgroundLinesPlain;
}

PagedBackgroundKernel PagedBackgroundKernelOf(Kernel kernel) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2) return DrawPagedBackgroundLinesAvx2;
#endif
    (void)kernel;
    return DrawPagedBackgroundLinesPlain;
}

// Out-of-range values brought into range; false: nothing to draw.
bool BringIntoRange(BackgroundLines& job) {
    if (job.rowCount <= 0) return false;
    if (job.rowCount > kMostRows) job.rowCount = kMostRows;
    job.fine &= 7;
    job.coarse &= 31;
    return true;
}
}  // namespace

Chosen Choose(Kernel preferred) {
    const Kernel kernel = Available(preferred) ? preferred : Kernel::Plain;
    return {kernel, BackgroundKernelOf(kernel), PagedBackgroundKernelOf(kernel)};
}

void DrawBackgroundLines(Kernel kernel, BackgroundLines job) {
    if (BringIntoRange(job)) BackgroundKernelOf(Available(kernel) ? kernel : Kernel::Plain)(job);
}

void DrawPagedBackgroundLines(Kernel kernel, BackgroundLines job, const PatternPages& table, int32_t rowStart) {
    if (BringIntoRange(job))
        PagedBackgroundKernelOf(Available(kernel) ? kernel : Kernel::Plain)(job, table, rowStart);
}

void MakePageShifts(PatternPages& table) {
    // The pages may lie in different blocks of memory, so the addresses are
    // compared as numbers. Room is left for a tile's place in the table.
    constexpr int64_t kReach = 0x7FFFFFFF - 0x1000;
    table.withinReach = true;
    for (int i = 1; i < 4; ++i) {
        const int64_t shift = static_cast<int64_t>(reinterpret_cast<uintptr_t>(table.pages[i]) -
                                                   reinterpret_cast<uintptr_t>(table.pages[0])) -
                              i * 0x400;
        table.withinReach &= shift >= -kReach && shift <= kReach;
        table.shifts[i] = static_cast<int32_t>(shift);
    }
}

bool AllBackdrop(Kernel kernel, const uint8_t* bytes, std::size_t count) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2) return AllBackdropAvx2(bytes, count);
#endif
    return AllBackdropPlain(bytes, count);
}

void FillBackdrop(Kernel kernel, uint8_t* bytes, std::size_t count) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2) return FillBackdropAvx2(bytes, count);
#endif
    std::memset(bytes, 0x10, count);
}

void Convert32(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint32_t* out, std::size_t count,
               const uint32_t* lut, bool all) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2) return Convert32Avx2(indices, shadow, out, count, lut, all);
#endif
    ConvertPlain(indices, shadow, out, count, lut, all);
}

void Convert16(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint16_t* out, std::size_t count,
               const uint16_t* lut, bool all) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2) return Convert16Avx2(indices, shadow, out, count, lut, all);
#endif
    ConvertPlain(indices, shadow, out, count, lut, all);
}

}  // namespace tp::kernels
