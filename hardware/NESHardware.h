// The CPU memory bus, the PPU registers and video memory, the scanline
// renderer and the palette.
#pragma once

#include <cstdint>

#include "machine/Bus.h"
#include "machine/Machine.h"

namespace tp {

// ---- Memory bus ----
inline uint8_t (&cpuRam)[2048] = transitionalMachine.cpu.ram;
inline uint8_t (&sramWindow)[8192] = transitionalMachine.cartridge.prgRam;
// The four 8 KB PRG windows at $8000, $A000, $C000, $E000, one block so a
// read is a single index.
inline uint8_t (&prgWindows)[4][8192] = transitionalMachine.cartridge.prgWindows;
inline uint8_t (&prgWindow0)[8192] = transitionalMachine.cartridge.prgWindows[0];
inline uint8_t (&prgWindow1)[8192] = transitionalMachine.cartridge.prgWindows[1];
inline uint8_t (&prgWindow2)[8192] = transitionalMachine.cartridge.prgWindows[2];
inline uint8_t (&prgWindow3)[8192] = transitionalMachine.cartridge.prgWindows[3];
inline uint8_t (&apuRegs)[22] = transitionalMachine.sound.registers;
inline uint8_t& apuEnable = transitionalMachine.sound.enabledChannels;
inline int16_t (&channelWritten)[4] = transitionalMachine.sound.channelWritten;  // -1 written, 0 consumed
inline uint8_t (&joypad1)[8] = transitionalMachine.joypad.buttons;         // A, B, Select, Start, Up, Down, Left, Right
inline uint8_t& joypadIndex = transitionalMachine.joypad.index;
inline uint8_t ReadJoypadPort() { return ReadJoypadPort(transitionalMachine.joypad); }
inline uint8_t CpuReadDevice(int32_t address) { return CpuReadDevice(transitionalMachine, address); }

// The interpreter's view of the address space in 2 KB pages. A page whose
// reads have no side effects (internal RAM and its mirrors, cartridge RAM
// while it is enabled, the PRG windows) holds a base such that base +
// address is the byte; 0 sends the read to CpuReadDevice. Pages 32-63 lie
// past $FFFF, where indexed addresses can reach, and read 0.
inline uintptr_t (&cpuReadPages)[64] = transitionalMachine.cpu.readPages;
inline bool& cpuPagesSram = transitionalMachine.cpu.readPagesMapCartridgeRam;  // the table maps cartridge RAM
inline void MapCpuPages() { MapCpuPages(transitionalMachine); }
inline void CpuWrite(int32_t address, uint8_t value) { CpuWrite(transitionalMachine, address, value); }
inline uint8_t CpuRead(int32_t address) { return CpuRead(transitionalMachine, address); }

// ---- PPU registers and video memory ----
inline uint8_t& ppuCtrl = transitionalMachine.ppu.ctrl;
inline uint8_t& ppuMask = transitionalMachine.ppu.mask;
inline uint8_t& ppuStatus = transitionalMachine.ppu.status;
inline int32_t& spriteAddr = transitionalMachine.ppu.spriteAddress;
inline uint8_t (&spriteRam)[256] = transitionalMachine.ppu.spriteRam;
inline uint8_t& scrollX = transitionalMachine.ppu.scrollX;
inline int32_t& scrollY = transitionalMachine.ppu.scrollY;
inline int16_t& ppuLatchFirst = transitionalMachine.ppu.firstWrite;  // -1: the next $2005/$2006 write is the first of its pair
inline int32_t& ppuAddrHigh = transitionalMachine.ppu.addressHigh;
inline int32_t& ppuAddr = transitionalMachine.ppu.address;
inline int16_t& ppuReadHold = transitionalMachine.ppu.holdNextRead;  // phase of $2007 reads
inline uint8_t (&vram)[16384] = transitionalMachine.ppu.vram;
inline bool& scrollFix = transitionalMachine.ppu.scrollFix;
// Sprite memory was written ($2004 or sprite DMA) since the last frame end;
// the frame loop's idle detection reads and clears it.
inline bool& spriteWritten = transitionalMachine.ppu.spriteWritten;

// Accurate scrolling: the scroll registers as the machine has them. The
// current address is ppuAddr itself, with all 15 bits, the one $2007 uses
// and each visible line is drawn from; the temporary address is what $2000,
// $2005 and $2006 write, and rendering copies parts of it into the current
// address; the write toggle is ppuLatchFirst. Both addresses are laid out
// as fine Y (3 bits), name table (2), coarse Y (5), coarse X (5). The
// stored-register fields (scrollX, scrollY, ppuAddrHigh) still follow the
// writes, so a state is meaningful with the switch either way.
inline bool& accurateScroll = transitionalMachine.ppu.accurateScroll;
inline uint16_t& ppuTempAddr = transitionalMachine.ppu.tempAddress;
inline uint8_t& ppuFineX = transitionalMachine.ppu.fineX;

// The same on the process's one machine, for callers not yet given theirs.
inline uint8_t PpuReadRegister(int32_t address) { return PpuReadRegister(transitionalMachine.ppu, address); }
inline void PpuWriteRegister(int32_t address, uint8_t value) { PpuWriteRegister(transitionalMachine.ppu, address, value); }
inline void ResetPpuRegisters() { ResetPpuRegisters(transitionalMachine.ppu); }
inline void SetAccurateScroll(bool on) { SetAccurateScroll(transitionalMachine.ppu, on); }
inline void DeriveScrollRegisters() { DeriveScrollRegisters(transitionalMachine.ppu); }
inline bool RenderingOn() { return RenderingOn(transitionalMachine.ppu); }
inline void BeginScrollLine(int32_t line) { BeginScrollLine(transitionalMachine.ppu, line); }
inline void EndScrollLine(int32_t line) { EndScrollLine(transitionalMachine.ppu, line); }

// ---- Scanline renderer ----
inline uint8_t (&frameBuffer)[256 * 240] = transitionalMachine.ppu.frameBuffer;
inline const uint8_t (&tilePixels)[524288] = kTilePixels;
// The pattern table ($0000 or $1000) drawn from last, kept in states; the
// CHR latch is told its half for an 8 x 16 sprite.
inline int32_t& patternBase = transitionalMachine.ppu.patternBase;
inline int32_t& nameTableBase = transitionalMachine.ppu.nameTableBase;
inline int32_t& lastScrollX = transitionalMachine.ppu.lastScrollX;
inline int32_t& lastScrollY = transitionalMachine.ppu.lastScrollY;
// The same with accurate scrolling: the current address, fine X and the line
// at the last tile-row boundary.
inline int32_t& lastRowAddr = transitionalMachine.ppu.lastRowAddress;
inline int32_t& lastRowFineX = transitionalMachine.ppu.lastRowFineX;
inline int32_t& lastRowLine = transitionalMachine.ppu.lastRowLine;
inline bool& tileBased = transitionalMachine.ppu.tileBased;

inline void RenderScanline(int32_t line) {
    RenderScanline(transitionalMachine.ppu, line, transitionalMachine.frameLoop.renderFrame);
}
inline void RenderSpritesFrame(bool behindPass) { RenderSpritesFrame(transitionalMachine.ppu, behindPass); }

// ---- Palette ----
inline uint32_t (&colour32)[256] = transitionalMachine.presentation.colours32;
inline uint16_t (&colour16)[256] = transitionalMachine.presentation.colours16;
inline uint16_t (&colour15)[256] = transitionalMachine.presentation.colours15;

inline void LoadPalette() { LoadPalette(transitionalMachine.presentation); }

}  // namespace tp
