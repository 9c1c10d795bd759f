// The PPU's state: the registers as the CPU writes them, video memory and
// sprite memory, the scroll registers of accurate emulation, the picture
// being drawn and what the renderer keeps between lines.
#pragma once

#include <cstdint>

#include "core/VideoMemory.h"
#include "ppu/Kernels.h"
#include "ppu/Renderer.h"

namespace tp {

// $2000 bits.
constexpr uint8_t kCtrlNameTable = 0x03;        // the name table the picture starts in
constexpr uint8_t kCtrlIncrement32 = 0x04;      // $2007 moves on by 32, else by 1
constexpr uint8_t kCtrlSpriteTable = 0x08;      // 8 x 8 sprite patterns from $1000
constexpr uint8_t kCtrlBackgroundTable = 0x10;  // background patterns from $1000
constexpr uint8_t kCtrlTallSprites = 0x20;      // 8 x 16 sprites
constexpr uint8_t kCtrlNmi = 0x80;              // an NMI when vertical blank starts
// $2001 bits. The background is drawn whatever its bit says; the bit lets
// sprites into the left eight columns.
constexpr uint8_t kMaskBackground = 0x08;
constexpr uint8_t kMaskSprites = 0x10;
// $2002 bits; the overflow bit only with accurate emulation.
constexpr uint8_t kStatusOverflow = 0x20;  // a ninth sprite on a line
constexpr uint8_t kStatusSprite0 = 0x40;
constexpr uint8_t kStatusVblank = 0x80;

// The scroll registers of accurate emulation.
constexpr int32_t kScrollCoarseX = 0x001F;
constexpr int32_t kScrollCoarseY = 0x03E0;
constexpr int32_t kScrollTableX = 0x0400;
constexpr int32_t kScrollTableY = 0x0800;
constexpr int32_t kScrollFineY = 0x7000;
constexpr int32_t kScrollAddressBits = 0x7FFF;
// The line before line 0, on which rendering restarts the vertical scroll
// and (accurate emulation) the status flags are cleared.
constexpr int32_t kPreRenderLine = 262;

// A cartridge that switches CHR banks on the tiles the PPU fetches (mappers
// 9 and 10) is told of each, in the lower or upper pattern table.
struct ChrLatchHook {
    void (*call)(void* context, uint8_t tile, bool upperHalf) = nullptr;  // none: the mapper has no latch
    void* context = nullptr;
};

struct Ppu {
    // The registers behind $2000-$2007.
    uint8_t ctrl = 0;    // $2000
    uint8_t mask = 0;    // $2001
    uint8_t status = 0;  // $2002: vertical blank, sprite 0 and (accurate) sprite overflow
    int32_t spriteAddress = 0;  // $2003
    uint8_t scrollX = 0;        // $2005, first write
    int32_t scrollY = 0;        // $2005, second write
    int16_t firstWrite = 0;     // -1: the next $2005/$2006 write is the first of its pair
    int32_t addressHigh = 0;    // $2006, first write, times 256
    int32_t address = 0;        // the address $2007 reads and writes
    int16_t holdNextRead = 0;   // -1: the next $2007 read leaves the address where it is

    uint8_t spriteRam[256] = {};
    uint8_t vram[kVideoMemorySize] = {};
    // Where each 1 KB page of the pattern tables ($0000-$1FFF) lies: in
    // vram, or in the cartridge's CHR ROM, which a bank switch points it
    // into (the cartridge keeps them; the machine wires it). A tile's 16
    // bytes never cross a page. And each 4 KB table ($0000, $1000) where its
    // four pages lie in order, in one piece; null where they do not.
    const uint8_t* patternPages[8] = {vram,          vram + 0x0400, vram + 0x0800, vram + 0x0C00,
                                      vram + 0x1000, vram + 0x1400, vram + 0x1800, vram + 0x1C00};
    const uint8_t* patternTables[2] = {vram, vram + 0x1000};
    // A table the background last read page by page: its pages as the
    // kernels take them, and on how many lines in a row (the renderer
    // gathers one that stays so).
    struct PagedTable {
        kernels::PatternPages table;
        int32_t lines = 0;
    };
    PagedTable pagedTables[2];

    // The scanline being run (0-239 visible, 240-261 vertical blank, 262 the
    // line before line 0).
    int32_t scanline = 0;

    // CPU > Scroll Fix 1: mid-frame vertical scroll writes are dropped.
    bool scrollFix = false;
    // Sprite memory was written ($2004 or sprite DMA) since the last frame
    // end; the frame loop's idle detection reads and clears it.
    bool spriteWritten = false;

    // "Accurate emulation": the console's rules where the stored-register
    // model simplifies them. First of all the scroll registers as the
    // console has them. The
    // current address is address itself, with all 15 bits, the one $2007 uses
    // and each visible line is drawn from; the temporary address is what $2000,
    // $2005 and $2006 write, and rendering copies parts of it into the current
    // address; the write toggle is firstWrite. Both addresses are laid out
    // as fine Y (3 bits), name table (2), coarse Y (5), coarse X (5). The
    // stored-register fields (scrollX, scrollY, addressHigh) still follow the
    // writes, so a state is meaningful with the switch either way.
    bool accurate = false;
    uint16_t tempAddress = 0;
    uint8_t fineX = 0;
    // The byte a $2007 read returns next, below the palette (accurate
    // emulation; the stored-register model has none).
    uint8_t readBuffer = 0;
    // Accurate emulation: the colours the visible lines of the frame began
    // with, as the changes: palette memory $3F00-$3F1F (the entries $3F10,
    // $3F14, $3F18 and $3F1C those they mirror) from line lineColoursFrom[i]
    // on, the first from line 0. A palette write has the next line take
    // them again.
    uint8_t lineColours[240][32] = {};
    int16_t lineColoursFrom[240] = {};
    int32_t lineColoursCount = 0;
    bool paletteWritten = false;

    // The picture: palette-memory indices, 256 x 240.
    uint8_t frameBuffer[256 * 240] = {};
    // Lines that would be drawn again as they stand are left as they are.
    // pictureInputs moves on whenever anything a line is drawn from may
    // have changed (a PPU register, a mapper or cartridge write, a state
    // load, a new game, the other renderers drawing); lineDrawnFrom holds
    // its value when each line was last drawn, with sprites off, by the
    // line-based renderer (0: not known), and lineRegisters the registers it
    // was drawn with.
    // pictureInputsAfterLastFrame is its value after the last visible line
    // of the last frame.
    uint64_t pictureInputs = 1;
    uint64_t lineDrawnFrom[240] = {};
    uint64_t lineRegisters[240] = {};
    uint64_t pictureInputsAfterLastFrame = 0;
    bool tileBased = false;  // the tile-based renderer instead of the line-based one
    // The pattern table ($0000 or $1000) and the name table drawn from last,
    // kept in states; the CHR latch is told its half for an 8 x 16 sprite.
    int32_t patternBase = 0;
    int32_t nameTableBase = 0;
    // The scroll values at the last tile-row boundary (the tile-based
    // renderer draws a whole row there); with accurate emulation the current
    // address, fine X and the line instead.
    int32_t lastScrollX = 0;
    int32_t lastScrollY = 0;
    int32_t lastRowAddress = 0;
    int32_t lastRowFineX = 0;
    int32_t lastRowLine = 0;

    LineSprites lineSprites;
    SpriteRangeCounts spriteRangeCounts;
    PaletteMasks paletteMasks;
    // The background and conversion kernels the picture is made with: the
    // fastest this processor runs, unless a test chose another.
    kernels::Chosen kernels = kernels::Choose(kernels::Kernel::Avx2);

    // The cartridge's side of video memory, wired by the machine: how
    // name-table writes are mirrored (repeated at the address XOR this),
    // whether the pattern tables are ROM (CHR ROM banks, not 0), and the
    // loaded mapper's CHR latch.
    const int32_t* mirrorXor = &kNoMirroring;
    const uint8_t* chrRomBanks = &kNoChrRom;
    ChrLatchHook chrLatch;

    static constexpr int32_t kNoMirroring = 0;
    static constexpr uint8_t kNoChrRom = 0;
};

// The pattern bytes from address ($0000-$1FFF) to the end of its 1 KB page.
inline const uint8_t* PatternBytes(const Ppu& ppu, int32_t address) {
    return ppu.patternPages[(address >> 10) & 7] + (address & 0x3FF);
}

// What every write to sprite memory ($2004, sprite DMA) tells the PPU.
inline void NoteSpriteWrite(Ppu& ppu) {
    ppu.spriteWritten = true;
    ppu.spriteRangeCounts.stale = true;
}

// A $2002 read, inline for the loops that wait on it: the flags, then
// vertical blank cleared (without accurate emulation sprite 0 too) and the
// $2005/$2006 pair started afresh. The console's read leaves the sprite
// flags until the line before the picture.
inline uint8_t ReadStatusRegister(Ppu& ppu) {
    const uint8_t value = ppu.status;
    ppu.status &= ppu.accurate ? static_cast<uint8_t>(~kStatusVblank)
                               : static_cast<uint8_t>(~(kStatusVblank | kStatusSprite0));
    ppu.firstWrite = -1;
    return value;
}

// Register access from the bus, address $2000-$2007.
uint8_t PpuReadRegister(Ppu& ppu, int32_t address);
void PpuWriteRegister(Ppu& ppu, int32_t address, uint8_t value);
// What the loading commands do to the PPU before a game starts.
void ResetPpuRegisters(Ppu& ppu);

// Accurate emulation: the palette-memory entry of $3F00-$3FFF; $3F10, $3F14,
// $3F18 and $3F1C are $3F00, $3F04, $3F08 and $3F0C.
inline int32_t PaletteEntry(int32_t address) {
    const int32_t entry = address & 0x1F;
    return (entry & 0x13) == 0x10 ? entry & 0x0F : entry;
}
// Palette memory as the lines take it, mirrors folded.
void ReadLineColours(const Ppu& ppu, uint8_t (&colours)[32]);
// Whether any line of the frame was drawn with colours other than those
// palette memory holds now (accurate emulation).
bool LineColoursDiffer(const Ppu& ppu);

// Switches the PPU's side of accurate emulation; switched on, the scroll
// registers start from the stored-register fields (DeriveScrollRegisters).
void SetAccurate(Ppu& ppu, bool on);
// The scroll registers from scrollX, scrollY, the name table of ctrl and
// address: what a state without them, or the stored-register model, means.
void DeriveScrollRegisters(Ppu& ppu);
// Accurate emulation as far as the state layout alone holds it (a movie's
// start, an older state): the scroll registers derived, no overflow flag,
// an empty read buffer.
void ReduceToStateLayout(Ppu& ppu);

// What rendering does to the current address on a line, while $2001 shows
// the background or sprites: at the start of a visible line the horizontal
// bits come from the temporary address (on the pre-render line the vertical
// bits); at its end fine Y steps, and past fine row 7 coarse Y, which wraps
// from row 29 into the other name table and from row 31 within it. Defined
// here so that the renderer's line has them inline.
inline bool RenderingOn(const Ppu& ppu) { return (ppu.mask & (kMaskBackground | kMaskSprites)) != 0; }

inline void CopyScrollBits(Ppu& ppu, int32_t bits) { ppu.address = (ppu.address & ~bits) | (ppu.tempAddress & bits); }

// rendering: RenderingOn as the line starts; drawing the line never changes it.
inline void BeginScrollLine(Ppu& ppu, int32_t line, bool rendering) {
    if (!rendering) return;
    if (line < 240) CopyScrollBits(ppu, kScrollCoarseX | kScrollTableX);
    else if (line == kPreRenderLine) CopyScrollBits(ppu, kScrollFineY | kScrollTableY | kScrollCoarseY);
}

inline void EndScrollLine(Ppu& ppu, int32_t line, bool rendering) {
    if (line >= 240 || !rendering) return;
    int32_t address = ppu.address;
    if ((address & kScrollFineY) != kScrollFineY) {
        ppu.address = address + 0x1000;
        return;
    }
    address &= ~kScrollFineY;
    int32_t row = (address & kScrollCoarseY) >> 5;
    if (row == 29) {
        row = 0;
        address ^= kScrollTableY;
    } else if (row == 31) {
        row = 0;  // the attribute rows a scroll of 240 or more starts in
    } else {
        ++row;
    }
    ppu.address = (address & ~kScrollCoarseY) | row << 5;
}

inline void BeginScrollLine(Ppu& ppu, int32_t line) { BeginScrollLine(ppu, line, RenderingOn(ppu)); }
inline void EndScrollLine(Ppu& ppu, int32_t line) { EndScrollLine(ppu, line, RenderingOn(ppu)); }

// One scanline of the picture and its status flags; drawn: the frame is
// shown (an undrawn frame still raises the flags games wait for).
void RenderScanline(Ppu& ppu, int32_t line, bool drawn);
// Every line is drawn anew: video memory or the picture changed behind the
// renderer's back (a new game, a state load).
void ForgetDrawnLines(Ppu& ppu);
// One priority pass of all sprites of the frame (the tile-based renderer).
void RenderSpritesFrame(Ppu& ppu, bool behindPass);

// Every row of pattern bits as its eight colours 0..3 (the byte at the
// lowest address of a row of eight, bit 0 of the planes first), indexed by
// low x 2048 + high x 8; built once.
extern const uint8_t (&kTilePixels)[524288];

}  // namespace tp
