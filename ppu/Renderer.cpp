// The scanline renderer: palette-memory indices into the frame buffer, one
// call per scanline, plus the vertical-blank and sprite-0 status flags.
//
// Pattern rows are handled eight pixels at a time: the eight tile-pixel
// entries of a (low, high) pair are contiguous, so one 8-byte load gives a
// whole row and the transparent pixels are masked out without a branch.
// The background goes tile by tile into a strip aligned to the tiles, which
// the fine scroll then places on the line; a line that nothing was drawn on
// yet needs no clearing and no look at what lies below.
#include <array>
#include <cstring>

#include "ppu/Kernels.h"
#include "ppu/Ppu.h"
#include "ppu/Renderer.h"

namespace tp {

namespace {

constexpr uint8_t kBackdrop = 0x10;

// Sprite attribute bits.
constexpr uint8_t kSpritePalette = 0x03;
constexpr uint8_t kSpriteBehind = 0x20;  // behind the background's opaque pixels
constexpr uint8_t kSpriteFlipX = 0x40;
constexpr uint8_t kSpriteFlipY = 0x80;
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

constexpr uint8_t kOpaqueMark = 0x0C;
constexpr uint8_t kPaletteKeep = 0xF3;  // everything but the palette bits

// The two tables of pattern rows, built once: the colours of every row
// (tilePixels), and the eight pixels of every row drawn over the backdrop,
// in screen order: colour OR $0C where opaque, the backdrop $10 where
// transparent, indexed by low x 256 + high. ANDed with a tile's palette mask
// (its palette bits OR $F3 in every byte) they are the tile's pixels.
struct PatternRowTables {
    uint8_t tilePixels[524288];
    uint64_t rowsOverBackdrop[65536];
    PatternRowTables();
};

const PatternRowTables kPatternRows;

// One pattern row as eight colours 0..3, the byte at the lowest address first
// on screen. The table holds bit 0 (the rightmost pixel) first, so an
// unflipped row is the table's bytes reversed.
inline uint64_t RowColours(const uint8_t* tilePixels, uint8_t low, uint8_t high, bool flipped) {
    uint64_t colours;
    std::memcpy(&colours, &tilePixels[low * 2048u + high * 8u], 8);
    return flipped ? colours : __builtin_bswap64(colours);
}
inline uint64_t RowColours(uint8_t low, uint8_t high, bool flipped) {
    return RowColours(kPatternRows.tilePixels, low, high, flipped);
}

PatternRowTables::PatternRowTables() {
    for (int low = 0; low < 256; ++low)
        for (int high = 0; high < 256; ++high)
            for (int b = 0; b < 8; ++b)
                tilePixels[low * 2048 + high * 8 + b] =
                    static_cast<uint8_t>(((low >> b) & 1) + (((high >> b) & 1) << 1));
    for (int low = 0; low < 256; ++low)
        for (int high = 0; high < 256; ++high) {
            uint8_t colour[8];
            uint64_t colours = RowColours(tilePixels, static_cast<uint8_t>(low), static_cast<uint8_t>(high), false);
            std::memcpy(colour, &colours, 8);
            for (uint8_t& pixel : colour) pixel = pixel ? (pixel | kOpaqueMark) : kBackdrop;
            std::memcpy(&rowsOverBackdrop[low * 256 + high], colour, 8);
        }
}

// 0xFF in every byte whose colour is not 0.
inline uint64_t OpaqueMask(uint64_t colours) { return ((colours | colours >> 1) & kEveryByte) * 0xFF; }

// Eight pixels at dst; colour 0 leaves the byte below.
inline void PutRow(uint8_t* dst, uint64_t colours, uint8_t paletteBits) {
    uint64_t mask = OpaqueMask(colours);
    if (!mask) return;
    uint64_t below;
    std::memcpy(&below, dst, 8);
    uint64_t result = (below & ~mask) | ((colours | paletteBits * kEveryByte) & mask);
    std::memcpy(dst, &result, 8);
}

// Eight pixels at dst under what is there: only bytes that are not the
// background's (bit 4 set: the backdrop or a sprite's) take the opaque ones.
inline void PutRowUnder(uint8_t* dst, uint64_t colours, uint8_t paletteBits) {
    uint64_t below;
    std::memcpy(&below, dst, 8);
    uint64_t mask = OpaqueMask(colours) & (((below >> 4) & kEveryByte) * 0xFF);
    uint64_t result = (below & ~mask) | ((colours | paletteBits * kEveryByte) & mask);
    std::memcpy(dst, &result, 8);
}

// The same for a tile that sticks out past either edge of the line.
void PutClippedRow(uint8_t* line, int32_t x, uint64_t colours, uint8_t paletteBits) {
    uint8_t colour[8];
    std::memcpy(colour, &colours, 8);
    for (int i = 0; i < 8; ++i) {
        int32_t px = x + i;
        if (px >= 0 && px < 256 && colour[i]) line[px] = paletteBits | colour[i];
    }
}

// Sprite 0 looks at what lies below each opaque pixel before covering it.
void PutSpriteZeroRow(Ppu& ppu, uint8_t* dst, uint64_t colours, uint8_t paletteBits) {
    uint8_t colour[8];
    std::memcpy(colour, &colours, 8);
    for (int i = 0; i < 8; ++i) {
        if (!colour[i]) continue;
        if (!(ppu.status & kStatusSprite0) && dst[i] != kBackdrop) ppu.status |= kStatusSprite0;
        dst[i] = paletteBits | colour[i];
    }
}

// ---- Background ----

// The palette masks of a name-table row and the row of the table to its
// right (PaletteMasks), made again when their attribute bytes changed.
[[gnu::noinline]] void MakePaletteMasks(PaletteMasks::Row& row, std::array<uint64_t, 2> bytes, int32_t r) {
    const int32_t rowShift = (r & 2) * 2;
    for (int side = 0; side < 2; ++side) {
        row.attributes[side] = bytes[side];
        uint8_t attribute[8];
        std::memcpy(attribute, &bytes[side], 8);
        for (int32_t t = 0; t < 32; ++t) {
            int32_t quadrant = (t & 2) | rowShift;
            uint8_t bits = static_cast<uint8_t>(((attribute[t / 4] >> quadrant) & 3) << 2);
            row.mask[side * 32 + t] = (bits | kPaletteKeep) * kEveryByte;
        }
    }
}

inline const uint64_t* PaletteMasksFor(Ppu& ppu, int32_t base, int32_t r) {
    const uint8_t* left = ppu.vram + base + 0x3C0 + (r / 4) * 8;
    const uint8_t* right = ppu.vram + (base ^ 0x400) + 0x3C0 + (r / 4) * 8;
    uint64_t leftBytes, rightBytes;
    std::memcpy(&leftBytes, left, 8);
    std::memcpy(&rightBytes, right, 8);
    PaletteMasks::Row& row = ppu.paletteMasks.rows[(base >> 10) & 3][r];
    if (leftBytes != row.attributes[0] || rightBytes != row.attributes[1]) [[unlikely]]
        MakePaletteMasks(row, {leftBytes, rightBytes}, r);
    return row.mask;
}

// The background of the lines line .. line + rowCount - 1 (pattern rows
// rowStart onwards of tile row r): tiles from coarse on of the row of the
// table and then of the table to its right, fine pixels left of the screen.
// Composite: over what the lines hold, else over the backdrop. Patterns:
// the pattern table in one piece, from rowStart on; null where its pages do
// not lie in order (then each is read where it lies).
[[gnu::always_inline]] inline kernels::BackgroundLines BackgroundJob(Ppu& ppu, uint8_t* dst, int32_t table, int32_t r,
                                                                     const uint8_t* patterns, int32_t rowCount,
                                                                     int32_t coarse, int32_t fine, bool composite) {
    // Without a latch to tell, the tile that would lie wholly at x = 256 may
    // as well be drawn: it is never shown.
    const uint8_t* vram = ppu.vram;
    return {{vram + table + r * 32, vram + (table ^ 0x400) + r * 32},
            patterns,
            PaletteMasksFor(ppu, table, r),
            kPatternRows.rowsOverBackdrop,
            dst,
            coarse,
            fine,
            rowCount,
            composite};
}

// A pattern table whose pages lie out of order is read page by page; drawn
// so on kLinesBeforeGathering calls in a row with the same pages, it is
// gathered into vram, where its pages then lie in order: a game that
// switches pages once or twice a frame (a split screen) pays a copy, not
// the page arithmetic on every line after it. The bytes are those the
// pages show, which a state stores anyway.
constexpr int32_t kLinesBeforeGathering = 8;

// Whether the table (0 or 1) has been gathered into vram.
bool GatherIfSettled(Ppu& ppu, int32_t half) {
    Ppu::PagedTable& paged = ppu.pagedTables[half];
    const uint8_t** page = ppu.patternPages + half * 4;
    if (std::memcmp(paged.table.pages, page, sizeof paged.table.pages) != 0) {
        std::memcpy(paged.table.pages, page, sizeof paged.table.pages);
        kernels::MakePageShifts(paged.table);
        paged.lines = 0;
    }
    if (++paged.lines < kLinesBeforeGathering) return false;
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t* own = ppu.vram + (half * 4 + i) * 0x400;
        if (page[i] != own) std::memcpy(own, page[i], 0x400);
        page[i] = own;
    }
    ppu.patternTables[half] = ppu.vram + half * 0x1000;
    return true;
}

[[gnu::noinline]] void DrawPagedBackgroundStrip(Ppu& ppu, uint8_t* dst, int32_t table, int32_t r, int32_t rowStart,
                                                int32_t rowCount, int32_t coarse, int32_t fine, int32_t patternTable,
                                                bool composite) {
    const int32_t half = patternTable >> 12;
    if (GatherIfSettled(ppu, half)) {
        ppu.kernels.drawBackgroundLines(BackgroundJob(ppu, dst, table, r, ppu.patternTables[half] + rowStart, rowCount,
                                                      coarse, fine, composite));
        return;
    }
    const kernels::PatternPages& pages = ppu.pagedTables[half].table;
    ppu.kernels.drawPagedBackgroundLines(
        BackgroundJob(ppu, dst, table, r, pages.pages[0] + rowStart, rowCount, coarse, fine, composite), pages, rowStart);
}

[[gnu::always_inline]] inline void DrawBackgroundStrip(Ppu& ppu, uint8_t* dst, int32_t table, int32_t r,
                                                       int32_t rowStart, int32_t rowCount, int32_t coarse,
                                                       int32_t fine, int32_t patternTable, bool composite) {
    if (const uint8_t* patterns = ppu.patternTables[patternTable >> 12]) [[likely]]
        ppu.kernels.drawBackgroundLines(
            BackgroundJob(ppu, dst, table, r, patterns + rowStart, rowCount, coarse, fine, composite));
    else
        DrawPagedBackgroundStrip(ppu, dst, table, r, rowStart, rowCount, coarse, fine, patternTable, composite);
}

// Tiles first..last of one name-table row, the first at screen x, with the
// patterns of the table at patternTable; pattern rows rowStart .. rowStart +
// rowCount - 1 land on consecutive lines from dst. Tile by tile, for a latch
// mapper, which must see each tile before its pattern is fetched.
void DrawTileRunWithLatch(Ppu& ppu, int32_t base, int32_t r, int32_t first, int32_t last, int32_t x, uint8_t* dst,
                          int32_t rowStart, int32_t rowCount, int32_t patternTable) {
    const uint8_t* names = ppu.vram + base + r * 32;
    const uint8_t* attributes = ppu.vram + base + 0x3C0 + (r / 4) * 8;
    const int32_t rowShift = (r & 2) * 2;
    const bool upperHalf = patternTable == 0x1000;
    const ChrLatchHook latch = ppu.chrLatch;
    // A tile lying wholly at x = 256 is not drawn (nor fetched).
    if (x >= 256) return;
    if (last > first + (255 - x) / 8) last = first + (255 - x) / 8;
    for (int32_t t = first; t <= last; ++t, x += 8) {
        uint8_t tile = names[t];
        latch.call(latch.context, tile, upperHalf);
        int32_t quadrant = (t & 2) | rowShift;
        uint8_t paletteBits = static_cast<uint8_t>(((attributes[t / 4] >> quadrant) & 3) << 2);
        // After the latch, which may have switched the table under the tile.
        const uint8_t* pattern = PatternBytes(ppu, patternTable + rowStart + tile * 16);
        bool clipped = x < 0 || x > 248;
        uint8_t* out = dst;
        for (int32_t k = 0; k < rowCount; ++k, out += 256) {
            uint64_t colours = RowColours(pattern[k], pattern[k + 8], false);
            if (clipped) PutClippedRow(out, x, colours, paletteBits);
            else PutRow(out + x, colours, paletteBits);
        }
    }
}

// Where a line's background comes from: the name table and its tile row
// (with accurate emulation also rows 30 and 31, the attribute bytes read as
// tiles), the pattern row, and the first tile and pixel of the line.
struct BackgroundSpot {
    int32_t table;
    int32_t row;
    int32_t fineRow;
    int32_t coarseX;
    int32_t fineX;
};

// The stored-register model: the scroll values, the vertical one reaching
// into the table below past 240.
inline int32_t StoredRegisterY(const Ppu& ppu, int32_t line) {
    int32_t y = line + (ppu.scrollY & 0xFF);
    return y >= 480 ? y - 480 : y;
}

// The background at y of StoredRegisterY.
[[gnu::always_inline]] inline BackgroundSpot StoredRegisterSpot(const Ppu& ppu, int32_t y) {
    int32_t r = y / 8;  // y < 480: at most one wrap of the 30 rows
    if (r >= 30) r -= 30;
    int32_t table = 0x2000 + (ppu.ctrl & kCtrlNameTable) * 0x400;
    if (y >= 240) table ^= 0x800;  // the vertically adjacent table
    return {table, r, y & 7, ppu.scrollX / 8, ppu.scrollX & 7};
}

// Accurate emulation: the current address and fine X.
[[gnu::always_inline]] inline BackgroundSpot CurrentAddressSpot(const Ppu& ppu) {
    const int32_t address = ppu.address;
    return {0x2000 | (address & (kScrollTableX | kScrollTableY)), (address & kScrollCoarseY) >> 5,
            (address & kScrollFineY) >> 12, address & kScrollCoarseX, ppu.fineX};
}

int32_t BackgroundPatterns(const Ppu& ppu) { return (ppu.ctrl & kCtrlBackgroundTable) ? 0x1000 : 0; }

// What drawing a line's background leaves behind besides the picture:
// where it fetched from last.
[[gnu::always_inline]] inline void NoteBackgroundFetches(Ppu& ppu, const BackgroundSpot& spot) {
    ppu.patternBase = BackgroundPatterns(ppu);
    ppu.nameTableBase = spot.table ^ 0x400;  // the right-hand table
}

// The background of the lines line .. line + rowCount - 1, which show pattern
// rows spot.fineRow onwards of its tile row: the first run from its table,
// the second from the one to the right. overBackdrop: nothing was drawn on
// those lines yet, not even the backdrop.
[[gnu::always_inline]] inline void DrawBackground(Ppu& ppu, int32_t line, const BackgroundSpot& spot,
                                                  int32_t rowCount, bool overBackdrop) {
    const int32_t patternTable = BackgroundPatterns(ppu);
    ppu.patternBase = patternTable;
    uint8_t* dst = ppu.frameBuffer + line * 256;
    if (ppu.chrLatch.call) {
        const int32_t scroll = spot.coarseX * 8 + spot.fineX;
        ppu.nameTableBase = spot.table;
        DrawTileRunWithLatch(ppu, spot.table, spot.row, spot.coarseX, 31, -spot.fineX, dst, spot.fineRow, rowCount,
                             patternTable);
        ppu.nameTableBase = spot.table ^ 0x400;  // the right-hand table
        DrawTileRunWithLatch(ppu, spot.table ^ 0x400, spot.row, 0, spot.coarseX, 256 - scroll, dst, spot.fineRow,
                             rowCount, patternTable);
        return;
    }
    DrawBackgroundStrip(ppu, dst, spot.table, spot.row, spot.fineRow, rowCount, spot.coarseX, spot.fineX,
                        patternTable, !overBackdrop);
    NoteBackgroundFetches(ppu, spot);
}

// ---- Sprites ----

// The sprites of a pass: 8 x 16 sprites choose their pattern table by tile
// bit 0, 8 x 8 sprites all use the one the control register names.
struct SpriteShape {
    int32_t height;
    int32_t smallTable;
    int32_t TableOf(uint8_t tile) const { return height == 16 ? ((tile & 1) ? 0x1000 : 0) : smallTable; }
};

SpriteShape ShapeOf(const Ppu& ppu) {
    return {(ppu.ctrl & kCtrlTallSprites) ? 16 : 8, (ppu.ctrl & kCtrlSpriteTable) ? 0x1000 : 0};
}

// A pass of 8 x 8 sprites records their table in patternBase as it starts.
SpriteShape BeginSpritePass(Ppu& ppu) {
    const SpriteShape shape = ShapeOf(ppu);
    if (shape.height == 8) ppu.patternBase = shape.smallTable;
    return shape;
}

// Where in its pattern table the pattern row of a sprite lies: row 0..h-1
// counted from its top as shown. An 8 x 16 sprite takes rows 8-15 from the
// second tile of its pair.
inline int32_t SpritePatternRow(uint8_t tile, uint8_t attributes, int32_t row, int32_t h) {
    if (h == 16) tile &= 0xFE;
    if (attributes & kSpriteFlipY) row = h - 1 - row;
    if (h == 16 && row >= 8) row += 8;
    return tile * 16 + row;
}

// That row of a sprite whose patterns are at table.
inline uint64_t SpriteRowColours(const Ppu& ppu, int32_t table, uint8_t tile, uint8_t attributes, int32_t row,
                                 int32_t h) {
    const uint8_t* pattern = PatternBytes(ppu, table + SpritePatternRow(tile, attributes, row, h));
    return RowColours(pattern[0], pattern[8], (attributes & kSpriteFlipX) != 0);
}

uint8_t SpritePaletteBits(uint8_t attributes) { return static_cast<uint8_t>(0x10 + (attributes & kSpritePalette) * 4); }

// The sprite lists of every line (LineSprites), made again from sprite memory.
inline void MakeLineSprites(LineSprites& sprites, const uint8_t* spriteRam, int32_t h) {
    std::memcpy(sprites.madeFrom, spriteRam, sizeof sprites.madeFrom);
    sprites.height = h;
    std::memset(sprites.count, 0, sizeof sprites.count);
    for (int32_t n = 63; n >= 0; --n) {
        // Read once: the lists lie beside sprite memory, and every store to
        // them would otherwise read the sprite again.
        const uint8_t* sprite = spriteRam + n * 4;
        const uint8_t tile = sprite[1], attributes = sprite[2];
        const int32_t top = sprite[0] + 1;
        const int pass = (attributes & kSpriteBehind) ? 1 : 0;
        const int32_t table = (h == 16 && (tile & 1)) ? 0x1000 : 0;
        const LineSprites::SpriteRow shown = {0, sprite[3], SpritePaletteBits(attributes),
                                              (attributes & kSpriteFlipX) != 0, static_cast<uint8_t>(n)};
        for (int32_t line = top; line < top + h && line < 240; ++line) {
            LineSprites::SpriteRow& row = sprites.rows[line][pass][sprites.count[line][pass]++];
            row = shown;
            row.pattern = static_cast<uint16_t>(table + SpritePatternRow(tile, attributes, line - top, h));
        }
    }
}

// The counts of the line's two lists; index 1 is the behind pass. The game
// writes sprite memory only through the registers, which raise
// spriteWritten, and the frame loop lowers it only between frames: from one
// line to the next, while it stays low, sprite memory stands as the last
// look found it.
inline const uint8_t (&LineSpritesFor(Ppu& ppu, int32_t line))[2] {
    LineSprites& sprites = ppu.lineSprites;
    const int32_t h = (ppu.ctrl & kCtrlTallSprites) ? 16 : 8;
    const bool mayDiffer = ppu.spriteWritten || line != sprites.lookedAt + 1;
    if (h != sprites.height ||
        (mayDiffer && std::memcmp(sprites.madeFrom, ppu.spriteRam, sizeof sprites.madeFrom) != 0))
        MakeLineSprites(sprites, ppu.spriteRam, h);
    sprites.lookedAt = line;
    return sprites.count[line];
}

inline LineSprites::Pass LineSpritesOf(const Ppu& ppu, int32_t line, bool behindPass) {
    return {ppu.lineSprites.rows[line][behindPass], ppu.lineSprites.count[line][behindPass]};
}

// One sprite's row of a priority pass over the line (all of the pass have
// its priority bit), 8 x 16 sprites when kTall, a latch mapper told of
// every tile when kLatch. Sprite 0, the one that looks below itself, when
// kSpriteZero.
// kUnder: under a background already drawn, as if drawn before it.
// patterns: the pass's pattern table (8 x 8), or video memory (8 x 16).
template <bool kTall, bool kLatch, bool kSpriteZero, bool kUnder>
inline void DrawLineSprite(Ppu& ppu, int32_t line, int32_t patterns, const LineSprites::SpriteRow& row,
                           int32_t minX, uint8_t* dst) {
    // Left of minX the whole sprite is hidden, not only its left columns,
    // and sprite 0 does not count its last line; sprites at X 248-255 are
    // never shown.
    if (kSpriteZero && row.x < minX) return;
    if (static_cast<uint32_t>(row.x - minX) < static_cast<uint32_t>(248 - minX)) {
        // The latch is told the half of the pattern table drawn from last:
        // for an 8 x 16 sprite that of the sprite before it in this line's
        // passes, or of the background, not its own.
        if constexpr (kLatch)
            ppu.chrLatch.call(ppu.chrLatch.context, ppu.spriteRam[row.number * 4 + 1], ppu.patternBase == 0x1000);
        if constexpr (kTall) ppu.patternBase = row.pattern & 0x1000;  // an 8 x 8 pass recorded its table as it started
        // After the latch, which may have switched the table under the sprite.
        const uint8_t* pattern = PatternBytes(ppu, patterns + row.pattern);
        const uint64_t colours = RowColours(pattern[0], pattern[8], row.flipX);
        uint8_t* out = dst + row.x;
        if (kSpriteZero && !(ppu.status & kStatusSprite0)) PutSpriteZeroRow(ppu, out, colours, row.paletteBits);
        else if (kUnder) PutRowUnder(out, colours, row.paletteBits);
        else PutRow(out, colours, row.paletteBits);
    }
    // On sprite 0's last line the flag flips: a hit found higher up is
    // withdrawn, and a sprite that met nothing raises it.
    if (kSpriteZero && line == ppu.spriteRam[0] + (kTall ? 16 : 8)) ppu.status ^= kStatusSprite0;
}

// With accurate emulation (kAccurate) sprite 0 is looked at on its own
// (FindSpriteZeroHit) and drawn like the others.
template <bool kAccurate, bool kTall, bool kLatch, bool kUnder = false>
[[gnu::always_inline]] inline void DrawLineSpritesOf(Ppu& ppu, int32_t line, const SpriteShape& shape,
                                                     LineSprites::Pass pass) {
    const int32_t minX = (ppu.mask & kMaskBackground) ? 0 : 8;
    uint8_t* dst = ppu.frameBuffer + line * 256;
    const int32_t patterns = kTall ? 0 : shape.smallTable;
    // Lower-numbered sprites are drawn last, so they end up on top; sprite 0,
    // if it is here, is the last of the list.
    const bool zeroHere = !kAccurate && pass.rows[pass.count - 1].number == 0;
    const int32_t others = pass.count - (zeroHere ? 1 : 0);
    for (int32_t i = 0; i < others; ++i)
        DrawLineSprite<kTall, kLatch, false, kUnder>(ppu, line, patterns, pass.rows[i], minX, dst);
    if (zeroHere) DrawLineSprite<kTall, kLatch, true, kUnder>(ppu, line, patterns, pass.rows[others], minX, dst);
}

// Whether the line's behind pass can wait until the background is drawn:
// not for a latch mapper (the tiles must reach it in order) nor for sprite 0
// as the stored-register model has it (it looks at what the pass drew below
// it before the background).
template <bool kAccurate>
bool BehindPassCanFollow(const Ppu& ppu, int32_t line) {
    const LineSprites::Pass behind = LineSpritesOf(ppu, line, true);
    return !ppu.chrLatch.call && (kAccurate || behind.rows[behind.count - 1].number != 0);
}

// The behind pass after the background, under it. It leaves patternBase as
// the background recorded it, as the pass drawn first would have.
template <bool kAccurate>
[[gnu::always_inline]] inline void DrawLineSpritesUnder(Ppu& ppu, int32_t line) {
    const int32_t recorded = ppu.patternBase;
    const SpriteShape shape = BeginSpritePass(ppu);
    const LineSprites::Pass pass = LineSpritesOf(ppu, line, true);
    if (shape.height == 16) DrawLineSpritesOf<kAccurate, true, false, true>(ppu, line, shape, pass);
    else DrawLineSpritesOf<kAccurate, false, false, true>(ppu, line, shape, pass);
    ppu.patternBase = recorded;
}

// A pass that has sprites on the line.
template <bool kAccurate>
[[gnu::noinline]] void DrawLinePass(Ppu& ppu, int32_t line, const SpriteShape& shape, LineSprites::Pass pass) {
    const bool latch = ppu.chrLatch.call != nullptr;
    if (shape.height == 16) {
        if (latch) DrawLineSpritesOf<kAccurate, true, true>(ppu, line, shape, pass);
        else DrawLineSpritesOf<kAccurate, true, false>(ppu, line, shape, pass);
    } else {
        if (latch) DrawLineSpritesOf<kAccurate, false, true>(ppu, line, shape, pass);
        else DrawLineSpritesOf<kAccurate, false, false>(ppu, line, shape, pass);
    }
}

template <bool kAccurate>
void DrawLineSprites(Ppu& ppu, int32_t line, bool behindPass) {
    const SpriteShape shape = BeginSpritePass(ppu);
    const LineSprites::Pass pass = LineSpritesOf(ppu, line, behindPass);
    if (pass.count > 0) DrawLinePass<kAccurate>(ppu, line, shape, pass);
}

// The sprite-0 rule of accurate emulation: the flag rises on the line where an
// opaque pixel of sprite 0 meets an opaque background pixel, both of them
// shown: never at x = 255, nor in the left eight columns while $2001 hides
// either there. The background is read from video memory at the current
// address, so a frame that is not drawn finds the same hits.
constexpr uint8_t kMaskLeftColumns = 0x06;  // background and sprites shown in the left eight columns

// Sprite 0's row on the line, 0 .. height - 1 (the caller has checked that
// it lies there), both flags still low and both layers shown.
[[gnu::noinline]] void FindSpriteZeroHit(Ppu& ppu, int32_t row) {
    const SpriteShape shape = ShapeOf(ppu);
    const uint8_t* zero = ppu.spriteRam;
    const uint8_t tile = zero[1];
    uint8_t sprite[8];
    const uint64_t colours = SpriteRowColours(ppu, shape.TableOf(tile), tile, zero[2], row, shape.height);
    std::memcpy(sprite, &colours, 8);

    const BackgroundSpot spot = CurrentAddressSpot(ppu);
    const int32_t patterns = BackgroundPatterns(ppu) + spot.fineRow;
    const int32_t firstX = (ppu.mask & kMaskLeftColumns) == kMaskLeftColumns ? 0 : 8;
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t x = zero[3] + i;
        if (!sprite[i] || x < firstX || x >= 255) continue;
        const int32_t position = spot.fineX + x;  // from the left edge of the line's first tile
        int32_t column = spot.coarseX + position / 8;
        int32_t table = spot.table;
        if (column >= 32) {
            column -= 32;
            table ^= 0x400;
        }
        const uint8_t* pattern = PatternBytes(ppu, patterns + ppu.vram[table + spot.row * 32 + column] * 16);
        if (((pattern[0] | pattern[8]) >> (7 - position % 8)) & 1) {
            ppu.status |= kStatusSprite0;
            return;
        }
    }
}

// How many sprites each line's evaluation finds in range, made again only
// when sprite memory or the height differ from those of the last count.
[[gnu::noinline]] void CountSpritesInRange(SpriteRangeCounts& counts, const uint8_t* spriteRam, int32_t height) {
    counts.stale = false;
    if (counts.height == height && std::memcmp(counts.madeFrom, spriteRam, sizeof counts.madeFrom) == 0) return;
    std::memcpy(counts.madeFrom, spriteRam, sizeof counts.madeFrom);
    counts.height = height;
    std::memset(counts.count, 0, sizeof counts.count);
    std::memset(counts.overflows, SpriteRangeCounts::kNotEvaluated, sizeof counts.overflows);
    for (int32_t n = 0; n < 64; ++n) {
        const int32_t top = spriteRam[n * 4];
        const int32_t end = top + height < 240 ? top + height : 240;
        for (int32_t line = top; line < end; ++line) ++counts.count[line];
    }
}

// The sprite-overflow rule of accurate emulation, the console's evaluation
// at a line's granularity: while rendering is on, each visible line looks
// for the sprites of the line below in sprite memory, in order, and after
// the eighth found the flag rises on a ninth. The console then compares the
// wrong byte: past each sprite out of range it steps to the next byte of the
// next sprite as well, so it may miss a ninth sprite, or take a tile number,
// attributes or X for a Y in range.
bool EvaluationOverflows(const uint8_t* sprites, int32_t line, int32_t height) {
    auto inRange = [line, height](uint8_t y) { return static_cast<uint32_t>(line - y) < static_cast<uint32_t>(height); };
    int32_t n = 0;
    for (int32_t found = 0; found < 8; ++n) {
        if (n == 64) return false;
        if (inRange(sprites[n * 4])) ++found;
    }
    for (int32_t byte = 0; n < 64; ++n, byte = (byte + 1) & 3)
        if (inRange(sprites[n * 4 + byte])) return true;
    return false;
}

// The flag, on a line where rendering is on; most lines have fewer than
// eight sprites in range, and the rest are evaluated once for each content
// of sprite memory.
[[gnu::noinline]] void FindSpriteOverflow(Ppu& ppu, int32_t line, int32_t height) {
    SpriteRangeCounts& counts = ppu.spriteRangeCounts;
    if (counts.stale || counts.height != height) CountSpritesInRange(counts, ppu.spriteRam, height);
    if (counts.count[line] < 8) return;
    int8_t& overflows = counts.overflows[line];
    if (overflows == SpriteRangeCounts::kNotEvaluated) overflows = EvaluationOverflows(ppu.spriteRam, line, height);
    if (overflows) ppu.status |= kStatusOverflow;
}

// Both sprite flags of accurate emulation on a line. Most lines need no
// more than a look at the flags, sprite 0's Y and the counts, so those
// looks stay inline and the work goes out of line. The count is current
// unless sprite memory was written or the height changed since.
[[gnu::always_inline]] inline void FindSpriteFlags(Ppu& ppu, int32_t line, uint8_t mask) {
    constexpr uint8_t kBothShown = kMaskBackground | kMaskSprites;
    if (!(mask & kBothShown)) return;  // rendering off: neither flag
    const uint8_t status = ppu.status;
    const int32_t height = (ppu.ctrl & kCtrlTallSprites) ? 16 : 8;
    if ((mask & kBothShown) == kBothShown && !(status & kStatusSprite0)) {
        const int32_t zeroRow = line - (ppu.spriteRam[0] + 1);
        if (static_cast<uint32_t>(zeroRow) < static_cast<uint32_t>(height)) FindSpriteZeroHit(ppu, zeroRow);
    }
    if (status & kStatusOverflow) return;
    const SpriteRangeCounts& counts = ppu.spriteRangeCounts;
    if (counts.stale || counts.height != height || counts.count[line] >= 8) FindSpriteOverflow(ppu, line, height);
}

// Tile-based with accurate emulation: the row drawn at its first line covers
// this one while the current address has only stepped down to it.
bool RowAlreadyDrawn(const Ppu& ppu, int32_t line, int32_t fineRow) {
    return (ppu.address & ~kScrollFineY) == ppu.lastRowAddress && ppu.fineX == ppu.lastRowFineX &&
           line - ppu.lastRowLine == fineRow;
}

// Whether a line with sprites off and no latch may stay as drawn: drawn
// with pictureInputs where they are and from the same registers, looked at
// too for whoever sets them without writing them (rendering itself moves
// the current address of accurate emulation; the top bit tells the two
// models' lines apart). If not, it is noted as drawn now.
template <bool kAccurate>
[[gnu::always_inline]] inline bool KeepLineAsDrawn(Ppu& ppu, int32_t line, uint8_t mask) {
    const uint64_t registers =
        kAccurate ? static_cast<uint64_t>(ppu.address) | static_cast<uint64_t>(ppu.fineX) << 16 |
                        static_cast<uint64_t>(ppu.ctrl) << 24 | static_cast<uint64_t>(mask) << 48 | 1ull << 63
                  : static_cast<uint64_t>(ppu.ctrl) | static_cast<uint64_t>(ppu.scrollX) << 8 |
                        static_cast<uint64_t>(static_cast<uint32_t>(ppu.scrollY)) << 16 |
                        static_cast<uint64_t>(mask) << 48;
    if (ppu.lineDrawnFrom[line] == ppu.pictureInputs && ppu.lineRegisters[line] == registers) return true;
    ppu.lineDrawnFrom[line] = ppu.pictureInputs;
    ppu.lineRegisters[line] = registers;
    return false;
}

// One line of the picture and its status flags, made twice, for the
// stored-register model and for accurate emulation, so that neither pays for
// the other.
template <bool kAccurate>
void DrawLine(Ppu& ppu, int32_t line, bool drawn) {
    if (line < 0 || line >= 240) return;
    // Drawing never writes $2001; read once, it stays in a register across
    // the stores to the picture.
    const uint8_t mask = ppu.mask;
    // Vertical blank rises while the last line is drawn; on the console
    // (kAccurate), with the NMI after the line below it.
    if (!kAccurate && line == 239) ppu.status |= kStatusVblank;
    if constexpr (kAccurate) {
        FindSpriteFlags(ppu, line, mask);
    }

    if (!drawn) {
        // Nothing is drawn, but games still wait for sprite 0.
        if (!kAccurate && (mask & kMaskSprites) && !(ppu.status & kStatusSprite0) && line > ppu.spriteRam[0] + 8)
            ppu.status |= kStatusSprite0;
        return;
    }
    const bool tileBased = ppu.tileBased;
    const bool spritesOn = (mask & kMaskSprites) != 0;
    // Whether nothing lies on the line before its background: then the
    // background draws all of it, backdrop included.
    bool overBackdrop = false;
    bool behindAfter = false;  // the behind pass waits until the background is drawn
    if (tileBased) {
        int32_t h = (ppu.ctrl & kCtrlTallSprites) ? 16 : 8;
        if (!kAccurate && !(ppu.status & kStatusSprite0) && line > ppu.spriteRam[0] + h) ppu.status |= kStatusSprite0;
        if (line == 0) {
            kernels::FillBackdrop(ppu.kernels.kernel, ppu.frameBuffer, sizeof ppu.frameBuffer);
            RenderSpritesFrame(ppu, true);
        }
        if (line == 236) RenderSpritesFrame(ppu, false);
    } else {
        // A pass without sprites of its kind leaves nothing behind but the
        // pattern table, which the background then records anyway; mostly
        // the pass can be drawn after the background, under it.
        if (spritesOn && LineSpritesFor(ppu, line)[1] > 0) {
            behindAfter = BehindPassCanFollow<kAccurate>(ppu, line);
            if (!behindAfter) {
                std::memset(ppu.frameBuffer + line * 256, kBackdrop, 256);
                DrawLineSprites<kAccurate>(ppu, line, true);
            }
        }
        overBackdrop = !spritesOn || LineSpritesOf(ppu, line, true).count == 0 || behindAfter;
    }
    if (kAccurate && !(mask & (kMaskBackground | kMaskSprites))) {
        // Rendering off: the machine shows the backdrop, and the current
        // address, which stands still, means nothing to the picture.
        std::memset(ppu.frameBuffer + line * 256, kBackdrop, 256);
        ppu.lineDrawnFrom[line] = 0;
        return;
    }

    // The pattern row decides whether the line is drawn, the rest of where
    // it comes from is looked up only when it is.
    const int32_t y = kAccurate ? 0 : StoredRegisterY(ppu, line);
    const int32_t fineRow = kAccurate ? (ppu.address & kScrollFineY) >> 12 : y & 7;
    int32_t rowCount = 1;
    if (fineRow == 0) {
        if constexpr (kAccurate) {
            ppu.lastRowAddress = ppu.address;
            ppu.lastRowFineX = ppu.fineX;
            ppu.lastRowLine = line;
        } else {
            ppu.lastScrollX = ppu.scrollX;
            ppu.lastScrollY = ppu.scrollY;
        }
        // A whole tile row at its first line, cut off at the bottom of the screen.
        if (tileBased) rowCount = 240 - line < 8 ? 240 - line : 8;
    } else if (tileBased && (kAccurate ? RowAlreadyDrawn(ppu, line, fineRow)
                                       : ppu.scrollX == ppu.lastScrollX && ppu.scrollY == ppu.lastScrollY)) {
        rowCount = 0;  // the row drawn at its boundary covers this line
    }
    if (!tileBased) {
        // With sprites off and no latch to tell of the tiles, a line is its
        // background alone, drawn whole from what pictureInputs covers. Lines
        // are noted only in a frame nothing changed in since the last one
        // ended (most games write a register every frame): every line noted
        // holds a value no later than pictureInputsAfterLastFrame, so while
        // pictureInputs stands past it no line could be left as drawn, and
        // nothing need be noted or forgotten.
        if (ppu.pictureInputs == ppu.pictureInputsAfterLastFrame) {
            if (spritesOn || ppu.chrLatch.call) {
                ppu.lineDrawnFrom[line] = 0;
            } else if (KeepLineAsDrawn<kAccurate>(ppu, line, mask)) {
                NoteBackgroundFetches(ppu, kAccurate ? CurrentAddressSpot(ppu) : StoredRegisterSpot(ppu, y));
                return;
            }
        }
    }
    if (rowCount > 0) {
        // A latch mapper's tiles go straight onto the line, which must be clear.
        if (overBackdrop && ppu.chrLatch.call) std::memset(ppu.frameBuffer + line * 256, kBackdrop, 256);
        // The tile-based renderer's rows lie over the frame's behind sprites and
        // any single lines drawn before; where there are none, over the backdrop.
        if (tileBased)
            overBackdrop = kernels::AllBackdrop(ppu.kernels.kernel, ppu.frameBuffer + line * 256, rowCount * 256);
        DrawBackground(ppu, line, kAccurate ? CurrentAddressSpot(ppu) : StoredRegisterSpot(ppu, y), rowCount,
                       overBackdrop);
    }

    if (behindAfter) DrawLineSpritesUnder<kAccurate>(ppu, line);
    if (!tileBased && spritesOn) DrawLineSprites<kAccurate>(ppu, line, false);
}

// Each on its own, so that the choice between them is a jump.
[[gnu::noinline]] void RenderStoredRegisterScanline(Ppu& ppu, int32_t line, bool drawn) {
    DrawLine<false>(ppu, line, drawn);
    if (line == 239) ppu.pictureInputsAfterLastFrame = ppu.pictureInputs;
}

// The colours the lines from line on begin with: palette memory now, so
// that a write during a line shows from the next one on.
void TakeLineColours(Ppu& ppu, int32_t line) {
    const int32_t change = ppu.lineColoursCount++;
    ReadLineColours(ppu, ppu.lineColours[change]);
    ppu.lineColoursFrom[change] = static_cast<int16_t>(line);
    ppu.paletteWritten = false;
}

// Each line is drawn from the current address as rendering moves it.
[[gnu::noinline]] void RenderScrolledScanline(Ppu& ppu, int32_t line, bool drawn) {
    const bool rendering = RenderingOn(ppu);
    BeginScrollLine(ppu, line, rendering);
    DrawLine<true>(ppu, line, drawn);
    if (line == 239) ppu.pictureInputsAfterLastFrame = ppu.pictureInputs;
    EndScrollLine(ppu, line, rendering);
    if (line == kPreRenderLine) {
        ppu.lineColoursCount = 0;
        TakeLineColours(ppu, 0);
    } else if (ppu.paletteWritten && line < 239) {
        TakeLineColours(ppu, line + 1);
    }
}

}  // namespace

const uint8_t (&kTilePixels)[524288] = kPatternRows.tilePixels;

void RenderScanline(Ppu& ppu, int32_t line, bool drawn) {
    if (ppu.tileBased) ++ppu.pictureInputs;  // lines drawn otherwise
    if (ppu.accurate) RenderScrolledScanline(ppu, line, drawn);
    else RenderStoredRegisterScanline(ppu, line, drawn);
}

void ForgetDrawnLines(Ppu& ppu) {
    ++ppu.pictureInputs;
    ppu.pictureInputsAfterLastFrame = ppu.pictureInputs;  // the next frame's lines are noted
    std::memset(ppu.lineDrawnFrom, 0, sizeof ppu.lineDrawnFrom);
}

void RenderSpritesFrame(Ppu& ppu, bool behindPass) {
    if (!(ppu.mask & kMaskSprites)) return;
    const SpriteShape shape = BeginSpritePass(ppu);
    const int32_t h = shape.height;
    uint8_t passBit = behindPass ? kSpriteBehind : 0;

    for (int32_t offset = 252; offset >= 0; offset -= 4) {
        const uint8_t* sprite = ppu.spriteRam + offset;
        uint8_t attributes = sprite[2];
        if ((attributes & kSpriteBehind) != passBit) continue;
        int32_t top = sprite[0] + 1;
        int32_t x = sprite[3];
        if (top >= 240 || x >= 248) continue;
        uint8_t paletteBits = SpritePaletteBits(attributes);
        const uint8_t tile = sprite[1];
        const int32_t table = shape.TableOf(tile);
        ppu.patternBase = table;
        const bool flipX = (attributes & kSpriteFlipX) != 0;
        const int32_t rows = 240 - top < h ? 240 - top : h;
        uint8_t* dst = ppu.frameBuffer + top * 256 + x;
        for (int32_t row = 0; row < rows; ++row, dst += 256) {
            const uint8_t* pattern = PatternBytes(ppu, table + SpritePatternRow(tile, attributes, row, h));
            PutRow(dst, RowColours(pattern[0], pattern[8], flipX), paletteBits);
        }
    }
}

}  // namespace tp
