// Palette indices to pixels. The vector kernels keep the 32-entry table as
// byte planes and look 32 indices up at once with byte shuffles: the low 16
// entries through one shuffle, the high 16 through another, each shuffle
// zeroing the lanes the other one serves.
#include "hardware/Conversion.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TP_X86_KERNELS 1
#endif

namespace tp::conversion {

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

#ifdef TP_X86_KERNELS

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
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

Kernel Best() {
    static const Kernel best = Available(Kernel::Avx2) ? Kernel::Avx2 : Kernel::Plain;
    return best;
}

void Convert32(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint32_t* out, std::size_t count,
               const uint32_t* lut, bool all) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2 && Available(kernel)) return Convert32Avx2(indices, shadow, out, count, lut, all);
#endif
    ConvertPlain(indices, shadow, out, count, lut, all);
}

void Convert16(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint16_t* out, std::size_t count,
               const uint16_t* lut, bool all) {
#ifdef TP_X86_KERNELS
    if (kernel == Kernel::Avx2 && Available(kernel)) return Convert16Avx2(indices, shadow, out, count, lut, all);
#endif
    ConvertPlain(indices, shadow, out, count, lut, all);
}

}  // namespace tp::conversion
