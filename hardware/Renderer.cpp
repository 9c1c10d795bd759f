// The scanline renderer: palette-memory indices into frameBuffer, one call per
// scanline, plus the vertical-blank and sprite-0 status flags.
//
// Pattern rows are handled eight pixels at a time: the eight tilePixels
// entries of a (low, high) pair are contiguous, so one 8-byte load gives a
// whole row and the transparent pixels are masked out without a branch.
#include "hardware/NESHardware.h"

#include <cstring>

#include "cartridge/CommandMappers.h"
#include "cartridge/Mapper.h"
#include "cpu/M6502AddrModes.h"

namespace tp {

namespace {

constexpr uint8_t kBackdrop = 0x10;

// Sprite attribute bits.
constexpr uint8_t kSpritePalette = 0x03;
constexpr uint8_t kSpriteBehind = 0x20;  // behind the background's opaque pixels
constexpr uint8_t kSpriteFlipX = 0x40;
constexpr uint8_t kSpriteFlipY = 0x80;
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// One pattern row as eight colours 0..3, the byte at the lowest address first
// on screen. The table holds bit 0 (the rightmost pixel) first, so an
// unflipped row is the table's bytes reversed.
inline uint64_t RowColours(uint8_t low, uint8_t high, bool flipped) {
    uint64_t colours;
    std::memcpy(&colours, &tilePixels[low * 2048 + high * 8], 8);
    return flipped ? colours : __builtin_bswap64(colours);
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
void PutSpriteZeroRow(uint8_t* dst, uint64_t colours, uint8_t paletteBits) {
    uint8_t colour[8];
    std::memcpy(colour, &colours, 8);
    for (int i = 0; i < 8; ++i) {
        if (!colour[i]) continue;
        if (!(ppuStatus & kStatusSprite0) && dst[i] != kBackdrop) ppuStatus |= kStatusSprite0;
        dst[i] = paletteBits | colour[i];
    }
}

// Tiles first..last of one name-table row, the first at screen x, with the
// patterns of the table at patternTable; pattern rows rowStart .. rowStart +
// rowCount - 1 land on consecutive lines from dst.
void DrawTileRun(int32_t base, int32_t r, int32_t first, int32_t last, int32_t x, uint8_t* dst, int32_t rowStart,
                 int32_t rowCount, int32_t patternTable, bool latch) {
    const uint8_t* names = vram + base + r * 32;
    const uint8_t* attributes = vram + base + 0x3C0 + (r / 4) * 8;
    const int32_t rowShift = (r & 2) * 2;
    const uint8_t* patterns = vram + patternTable + rowStart;
    const bool upperHalf = patternTable == 0x1000;
    // A tile lying wholly at x = 256 is not drawn (nor fetched).
    if (x >= 256) return;
    if (last > first + (255 - x) / 8) last = first + (255 - x) / 8;
    for (int32_t t = first; t <= last; ++t, x += 8) {
        uint8_t tile = names[t];
        if (latch) Mmc2LatchHook(tile, upperHalf);
        int32_t quadrant = (t & 2) | rowShift;
        uint8_t paletteBits = static_cast<uint8_t>(((attributes[t / 4] >> quadrant) & 3) << 2);
        const uint8_t* pattern = patterns + tile * 16;
        bool clipped = x < 0 || x > 248;
        uint8_t* out = dst;
        for (int32_t k = 0; k < rowCount; ++k, out += 256) {
            uint64_t colours = RowColours(pattern[k], pattern[k + 8], false);
            if (clipped) PutClippedRow(out, x, colours, paletteBits);
            else PutRow(out + x, colours, paletteBits);
        }
    }
}

// The background of the lines line .. line + rowCount - 1, which show pattern
// rows rowStart onwards of tile row r at the table position y.
void DrawBackground(int32_t line, int32_t y, int32_t r, int32_t rowStart, int32_t rowCount) {
    const bool latch = loadedMapper->chrLatch;
    int32_t table = 0x2000 + (ppuCtrl & kCtrlNameTable) * 0x400;
    if (y >= 240) table ^= 0x800;  // the vertically adjacent table
    const int32_t patternTable = (ppuCtrl & kCtrlBackgroundTable) ? 0x1000 : 0;
    patternBase = patternTable;
    uint8_t* dst = frameBuffer + line * 256;
    int32_t coarse = scrollX / 8;

    nameTableBase = table;
    DrawTileRun(table, r, coarse, 31, coarse * 8 - scrollX, dst, rowStart, rowCount, patternTable, latch);
    nameTableBase = table ^ 0x400;  // the right-hand table
    DrawTileRun(nameTableBase, r, 0, coarse, 256 - scrollX, dst, rowStart, rowCount, patternTable, latch);
}

// The sprites of a pass: 8 x 16 sprites choose their pattern table by tile
// bit 0, 8 x 8 sprites all use the one ppuCtrl names.
struct SpriteShape {
    int32_t height;
    int32_t smallTable;
    int32_t TableOf(uint8_t tile) const { return height == 16 ? ((tile & 1) ? 0x1000 : 0) : smallTable; }
};

// A pass of 8 x 8 sprites records their table in patternBase as it starts.
SpriteShape BeginSpritePass() {
    SpriteShape shape{(ppuCtrl & kCtrlTallSprites) ? 16 : 8, (ppuCtrl & kCtrlSpriteTable) ? 0x1000 : 0};
    if (shape.height == 8) patternBase = shape.smallTable;
    return shape;
}

// The pattern row of a sprite whose patterns are at table: row 0..h-1
// counted from its top as shown. An 8 x 16 sprite takes rows 8-15 from the
// second tile of its pair.
uint64_t SpriteRowColours(int32_t table, uint8_t tile, uint8_t attributes, int32_t row, int32_t h) {
    if (h == 16) tile &= 0xFE;
    if (attributes & kSpriteFlipY) row = h - 1 - row;
    if (row >= 8) row += 8;
    const uint8_t* pattern = vram + table + tile * 16 + row;
    return RowColours(pattern[0], pattern[8], (attributes & kSpriteFlipX) != 0);
}

uint8_t SpritePaletteBits(uint8_t attributes) { return static_cast<uint8_t>(0x10 + (attributes & kSpritePalette) * 4); }

// The sprites whose rows cover the line, highest number first. Nothing
// between the two passes of a line changes sprite memory, so one search
// serves both.
int32_t FindLineSprites(int32_t line, uint8_t* found) {
    const uint32_t h = (ppuCtrl & kCtrlTallSprites) ? 16 : 8;
    int32_t count = 0;
    for (int32_t n = 63; n >= 0; --n)
        if (static_cast<uint32_t>(line - (spriteRam[n * 4] + 1)) < h) found[count++] = static_cast<uint8_t>(n);
    return count;
}

// One priority pass over the sprites found on the line.
void DrawLineSprites(int32_t line, bool behindPass, const uint8_t* found, int32_t count) {
    const SpriteShape shape = BeginSpritePass();
    if (count == 0) return;
    const int32_t h = shape.height;
    int32_t minX = (ppuMask & kMaskBackground) ? 0 : 8;
    uint8_t passBit = behindPass ? kSpriteBehind : 0;
    bool latch = loadedMapper->chrLatch;
    uint8_t* dst = frameBuffer + line * 256;

    // Lower-numbered sprites are drawn last, so they end up on top.
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = found[i];
        const uint8_t* sprite = spriteRam + n * 4;
        uint8_t attributes = sprite[2];
        if ((attributes & kSpriteBehind) != passBit) continue;
        int32_t x = sprite[3];
        if (x < minX) continue;  // the whole sprite, not only its left columns
        int32_t row = line - (sprite[0] + 1);

        if (x < 248) {  // sprites at X 248-255 are never shown
            uint8_t tile = sprite[1];
            // The latch is told the half of the pattern table drawn from last:
            // for an 8 x 16 sprite that of the sprite before it in this line's
            // passes, or of the background, not its own.
            if (latch) Mmc2LatchHook(tile, patternBase == 0x1000);
            const int32_t table = shape.TableOf(tile);
            if (h == 16) patternBase = table;  // an 8 x 8 pass recorded its table as it started
            uint64_t colours = SpriteRowColours(table, tile, attributes, row, h);
            if (n == 0 && !(ppuStatus & kStatusSprite0)) PutSpriteZeroRow(dst + x, colours, SpritePaletteBits(attributes));
            else PutRow(dst + x, colours, SpritePaletteBits(attributes));
        }
        // On sprite 0's last line the flag flips: a hit found higher up is
        // withdrawn, and a sprite that met nothing raises it.
        if (n == 0 && row == h - 1) ppuStatus ^= kStatusSprite0;
    }
}

}  // namespace

void BuildBitMask() {
    for (int i = 0; i < 32; ++i) bitMask[i] = static_cast<int32_t>(1u << i);
}

void BuildTilePixelTable() {
    for (int low = 0; low < 256; ++low)
        for (int high = 0; high < 256; ++high)
            for (int b = 0; b < 8; ++b) {
                int32_t mask = bitMask[b];
                tilePixels[low * 2048 + high * 8 + b] = static_cast<uint8_t>(((low & mask) ? 1 : 0) + ((high & mask) ? 2 : 0));
            }
}

void RenderScanline(int32_t line) {
    if (line < 0 || line >= 240) return;
    if (line == 239) ppuStatus |= kStatusVblank;  // vertical blank rises while the last line is drawn

    if (!renderFrame) {
        // Nothing is drawn, but games still wait for sprite 0.
        if ((ppuMask & kMaskSprites) && !(ppuStatus & kStatusSprite0) && line > spriteRam[0] + 8) ppuStatus |= kStatusSprite0;
        return;
    }

    const bool spritesOn = (ppuMask & kMaskSprites) != 0;
    uint8_t found[64];
    int32_t sprites = 0;
    if (tileBased) {
        int32_t h = (ppuCtrl & kCtrlTallSprites) ? 16 : 8;
        if (!(ppuStatus & kStatusSprite0) && line > spriteRam[0] + h) ppuStatus |= kStatusSprite0;
        if (line == 0) {
            std::memset(frameBuffer, kBackdrop, sizeof frameBuffer);
            RenderSpritesFrame(true);
        }
        if (line == 236) RenderSpritesFrame(false);
    } else {
        std::memset(frameBuffer + line * 256, kBackdrop, 256);
        if (spritesOn) {
            sprites = FindLineSprites(line, found);
            DrawLineSprites(line, true, found, sprites);
        }
    }

    int32_t y = line + (scrollY & 0xFF);
    if (y >= 480) y -= 480;
    int32_t r = (y / 8) % 30;
    int32_t f = y & 7;

    int32_t rowCount = 1;
    if (f == 0) {
        lastScrollX = scrollX;
        lastScrollY = scrollY;
        // A whole tile row at its first line, cut off at the bottom of the screen.
        if (tileBased) rowCount = 240 - line < 8 ? 240 - line : 8;
    } else if (tileBased && scrollX == lastScrollX && scrollY == lastScrollY) {
        rowCount = 0;  // the row drawn at its boundary covers this line
    }
    if (rowCount > 0) DrawBackground(line, y, r, f, rowCount);

    if (!tileBased && spritesOn) DrawLineSprites(line, false, found, sprites);
}

void RenderSpritesFrame(bool behindPass) {
    if (!(ppuMask & kMaskSprites)) return;
    const SpriteShape shape = BeginSpritePass();
    const int32_t h = shape.height;
    uint8_t passBit = behindPass ? kSpriteBehind : 0;

    for (int32_t offset = 252; offset >= 0; offset -= 4) {
        const uint8_t* sprite = spriteRam + offset;
        uint8_t attributes = sprite[2];
        if ((attributes & kSpriteBehind) != passBit) continue;
        int32_t top = sprite[0] + 1;
        int32_t x = sprite[3];
        if (top >= 240 || x >= 248) continue;
        uint8_t paletteBits = SpritePaletteBits(attributes);
        const int32_t table = shape.TableOf(sprite[1]);
        patternBase = table;
        uint8_t* dst = frameBuffer + top * 256 + x;
        for (int32_t row = 0; row < h && top + row < 240; ++row, dst += 256)
            PutRow(dst, SpriteRowColours(table, sprite[1], attributes, row, h), paletteBits);
    }
}

}  // namespace tp
