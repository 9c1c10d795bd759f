// What the scanline renderer keeps from line to line to save work: the
// sprites sorted into their lines and the palette masks of the name-table
// rows. Both are caches: they hold nothing a state has to keep.
#pragma once

#include <cstdint>

#include "ppu/Kernels.h"

namespace tp {

// The sprites whose rows cover each line, highest number first, one list for
// each pass (behind the background, in front), as sprite memory and the
// sprite height stood when the lists were made: once a frame, unless sprite
// memory changes during it. Nothing between the two passes of a line changes
// sprite memory, so one look serves both. Each entry holds what the line
// needs of its sprite: where the pattern row lies (for 8 x 16 sprites with
// their pattern table, for 8 x 8 ones from the start of the table ppuCtrl
// names as the line is drawn), its X, palette bits, mirroring and number.
struct LineSprites {
    struct SpriteRow {
        uint16_t pattern;
        uint8_t x;
        uint8_t paletteBits;
        bool flipX;
        uint8_t number;
    };
    uint8_t madeFrom[256] = {};
    int32_t height = 0;     // 0: never made
    int32_t lookedAt = -1;  // the line whose look found the lists current
    uint8_t count[240][2] = {};
    SpriteRow rows[240][2][64] = {};

    struct Pass {
        const SpriteRow* rows;
        int32_t count;
    };
};

// Accurate emulation's sprite evaluation: how many sprites lie in range of
// each line's evaluation (those shown on the line below), and for a line
// with eight or more, the only kind that needs the evaluation itself,
// whether it finds an overflow; kept while sprite memory and the sprite
// height stay as they were when counted.
struct SpriteRangeCounts {
    static constexpr int8_t kNotEvaluated = -1;
    bool stale = true;  // sprite memory written since the count
    int32_t height = 0;
    uint8_t madeFrom[256] = {};
    uint8_t count[240] = {};
    int8_t overflows[240] = {};  // kNotEvaluated, 0 or 1
};

// The palette masks of the 64 tiles of a name-table row and the same row
// of the table to its right, for every row of the four tables, each kept
// while the two rows' attribute bytes stay as they were. They start as the
// masks of attribute bytes 0.
struct PaletteMasks {
    static constexpr uint64_t kAttributeZero = 0xF3F3F3F3F3F3F3F3ull;  // every byte: all but the palette bits
    struct Row {
        uint64_t attributes[2] = {};
        uint64_t mask[64 + kernels::kTileReadAhead] = {};  // room for a kernel's reading on
    };
    Row rows[4][32];  // rows 30 and 31 are the attribute bytes, reached by accurate emulation

    PaletteMasks() {
        for (auto& table : rows)
            for (Row& row : table)
                for (int32_t t = 0; t < 64; ++t) row.mask[t] = kAttributeZero;
    }
};

}  // namespace tp
