// Save states: the machine in the state layout, run-length coded per slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/Machine.h"

namespace tp {

// Save or restore the slot's state (the game name + ".sv" + slot in the program
// directory; a restore falls back on the game's older short name, see
// GameFiles.h). True on success; on failure the status line already says
// why and nothing was changed: neither the machine nor the old slot file.
// A restore writes nothing.
bool SaveState(Machine& m, int32_t slot);
bool LoadState(Machine& m, int32_t slot);

// ---- The state layout, also the start of every movie file ----

// Bytes before the mapper fields, and the whole state of a mapper.
constexpr std::size_t kStateBaseSize = 26974;
std::size_t StateSize(uint8_t mapper);
constexpr std::size_t kStateMapperOffset = 33;  // where the mapper number is stored

// Why a stored state cannot be used: cut short, of another mapper, or with
// a value no running machine has (a scanline past 262, say).
enum class StateCheck { Ok, Short, OtherMapper, OutOfRange };

// With accurate emulation, a slot's state has the scroll registers after
// the layout.
constexpr std::size_t kScrollStateSize = 7;
// and then the status byte with the overflow flag and the $2007 read buffer.
constexpr std::size_t kAccuratePpuStateSize = 2;
// With "Console sound", the sound chip after that: a tag and its fields.
std::size_t SoundStateSize();

// The machine as the state layout, as a movie starts.
std::vector<uint8_t> CaptureStateLayout(Machine& m);
// The machine as a slot holds it: the layout, then, while accurate emulation
// is on, the scroll registers and the rest of its PPU, then the sound chip
// while "Console sound" is on.
std::vector<uint8_t> CaptureState(Machine& m);
// Whether the bytes hold a whole, sound state of the loaded cartridge's
// mapper (and, with accurate emulation or "Console sound", sound scroll
// registers and PPU bytes or a sound chip if it has them).
StateCheck CheckState(const Machine& m, const uint8_t* data, std::size_t size);
// Reads a checked state of size bytes into the machine: the fields, the
// scroll registers and PPU bytes while accurate emulation is on (derived
// when the state has none), the sound chip while "Console sound" is on
// (started from the registers when the state has none), then the PRG windows
// and fresh CHR records (the pattern tables came with vram).
void RestoreState(Machine& m, const uint8_t* data, std::size_t size);

}  // namespace tp
