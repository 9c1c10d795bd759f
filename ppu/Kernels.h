// The two inner loops of the picture, in a plain form and, where the
// processor has them, with 256-bit vector instructions: the background's
// tile rows and the conversion of palette indices to pixels. Every kernel
// gives exactly the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tp::kernels {

// A kernel given to the functions below must be Available.
enum class Kernel { Plain, Avx2 };

bool Available(Kernel kernel);

// The background of rowCount (1 to 8) consecutive lines (256 bytes apart,
// from lines): the 33 tiles of a strip that starts fine (0 to 7) pixels left
// of the screen, from tile coarse (0 to 31) of a name-table row (names[0],
// 32 names) continued by the same row of the table to its right (names[1]).
// Tile t of the two rows shows pattern rows 0..rowCount-1 from patterns +
// its name x 16, row k on line k as the 8 bytes rowTable[low x 256 + high]
// AND masks[t] (its palette mask; masks holds 64 + kTileReadAhead of them).
// Composite: bytes that stay the backdrop ($10, bit 4) leave what the line
// holds.
constexpr int32_t kStripTiles = 33;
constexpr int32_t kTileReadAhead = 7;
struct BackgroundLines {
    const uint8_t* names[2];
    const uint8_t* patterns;
    const uint64_t* masks;
    const uint64_t* rowTable;
    uint8_t* lines;
    int32_t coarse;
    int32_t fine;
    int32_t rowCount;
    bool composite;
};
using BackgroundKernel = void (*)(const BackgroundLines& job);

// A pattern table whose four 1 KB pages do not lie in order: the pages, and
// (MakePageShifts) how much further each lies than it would in one piece
// after page 0, where the vector kernel's 32-bit offsets reach that far.
struct PatternPages {
    const uint8_t* pages[4] = {};
    alignas(32) int32_t shifts[8] = {};
    bool withinReach = false;
};
void MakePageShifts(PatternPages& table);
// The background drawn from such a table: tile t's pattern rows from
// rowStart on come from pages[name / 64] + rowStart + (name % 64) x 16; the
// job's patterns are pages[0] + rowStart.
using PagedBackgroundKernel = void (*)(const BackgroundLines& job, const PatternPages& table, int32_t rowStart);

// Any values: out-of-range ones are brought into range.
void DrawBackgroundLines(Kernel kernel, BackgroundLines job);
void DrawPagedBackgroundLines(Kernel kernel, BackgroundLines job, const PatternPages& table, int32_t rowStart);

// The kernels of one choice, for callers that draw line after line.
struct Chosen {
    Kernel kernel;
    BackgroundKernel drawBackgroundLines;  // for a job whose values are in range
    PagedBackgroundKernel drawPagedBackgroundLines;
};
// The kernel asked for where the processor has it, else the plain one.
Chosen Choose(Kernel preferred);

// Whether all count bytes (a multiple of 32) are the backdrop $10, and
// making them so.
bool AllBackdrop(Kernel kernel, const uint8_t* bytes, std::size_t count);
void FillBackdrop(Kernel kernel, uint8_t* bytes, std::size_t count);

// Pixels count of the indices (count a multiple of 32), each looked up as
// lut[index AND $1F]. Only the runs of 32 indices that differ from shadow
// are converted, unless all is set; shadow then holds the indices.
void Convert32(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint32_t* out, std::size_t count,
               const uint32_t* lut, bool all);
void Convert16(Kernel kernel, const uint8_t* indices, uint8_t* shadow, uint16_t* out, std::size_t count,
               const uint16_t* lut, bool all);


}  // namespace tp::kernels
