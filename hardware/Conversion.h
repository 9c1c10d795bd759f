// Palette indices to pixels: the inner loop of frame presentation, in a
// plain form and, where the processor has them, with 256-bit vector
// instructions. Every kernel gives exactly the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp::conversion {

enum class Kernel { Plain, Avx2 };

// The fastest kernel this processor runs; checked once.
Kernel Best();
bool Available(Kernel kernel);

// Pixels count of the indices (count a multiple of 32), each looked up as
// lut[index AND $1F]. Only the runs of 32 indices that differ from shadow
// are converted, unless all is set; shadow then holds the indices.
void Convert32(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint32_t* out, std::size_t count,
               const uint32_t* lut, bool all);
void Convert16(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint16_t* out, std::size_t count,
               const uint16_t* lut, bool all);

}  // namespace tp::conversion
