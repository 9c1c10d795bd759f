// The PPU's state: the registers as the CPU writes them, video memory and
// sprite memory, the scroll registers of accurate scrolling, the picture
// being drawn and what the renderer keeps between lines.
#pragma once

#include <cstdint>

#include "core/VideoMemory.h"
#include "ppu/Renderer.h"

namespace tp {

struct Ppu {
    // The registers behind $2000-$2007.
    uint8_t ctrl = 0;    // $2000
    uint8_t mask = 0;    // $2001
    uint8_t status = 0;  // $2002: vertical blank and sprite 0 only
    int32_t spriteAddress = 0;  // $2003
    uint8_t scrollX = 0;        // $2005, first write
    int32_t scrollY = 0;        // $2005, second write
    int16_t firstWrite = 0;     // -1: the next $2005/$2006 write is the first of its pair
    int32_t addressHigh = 0;    // $2006, first write, times 256
    int32_t address = 0;        // the address $2007 reads and writes
    int16_t holdNextRead = 0;   // -1: the next $2007 read leaves the address where it is

    uint8_t spriteRam[256] = {};
    uint8_t vram[kVideoMemorySize] = {};

    // The scanline being run (0-239 visible, 240-261 vertical blank, 262 the
    // line before line 0).
    int32_t scanline = 0;

    // CPU > Scroll Fix 1: mid-frame vertical scroll writes are dropped.
    bool scrollFix = false;
    // Sprite memory was written ($2004 or sprite DMA) since the last frame
    // end; the frame loop's idle detection reads and clears it.
    bool spriteWritten = false;

    // Accurate scrolling: the scroll registers as the machine has them. The
    // current address is address itself, with all 15 bits, the one $2007 uses
    // and each visible line is drawn from; the temporary address is what $2000,
    // $2005 and $2006 write, and rendering copies parts of it into the current
    // address; the write toggle is firstWrite. Both addresses are laid out
    // as fine Y (3 bits), name table (2), coarse Y (5), coarse X (5). The
    // stored-register fields (scrollX, scrollY, addressHigh) still follow the
    // writes, so a state is meaningful with the switch either way.
    bool accurateScroll = false;
    uint16_t tempAddress = 0;
    uint8_t fineX = 0;

    // The picture: palette-memory indices, 256 x 240.
    uint8_t frameBuffer[256 * 240] = {};
    bool tileBased = false;  // the tile-based renderer instead of the line-based one
    // The pattern table ($0000 or $1000) and the name table drawn from last,
    // kept in states; the CHR latch is told its half for an 8 x 16 sprite.
    int32_t patternBase = 0;
    int32_t nameTableBase = 0;
    // The scroll values at the last tile-row boundary (the tile-based
    // renderer draws a whole row there); with accurate scrolling the current
    // address, fine X and the line instead.
    int32_t lastScrollX = 0;
    int32_t lastScrollY = 0;
    int32_t lastRowAddress = 0;
    int32_t lastRowFineX = 0;
    int32_t lastRowLine = 0;

    LineSprites lineSprites;
    PaletteMasks paletteMasks;
};

}  // namespace tp
