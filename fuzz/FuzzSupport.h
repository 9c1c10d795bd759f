// What the fuzz targets share: a machine prepared as at start-up, quiet
// message hooks, a private folder for the files, and small cartridges of any
// mapper to run a stored state on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"

namespace tp::fuzz {

// Once per process: hooks, the private program directory.
void PrepareOnce();
// A machine as the program starts one: its palette read. Each input gets
// its own, so that no input finds what an earlier one left.
std::unique_ptr<Machine> NewMachine();
// The path of a file in the private folder, holding the bytes.
std::string WriteInput(const std::string& name, const uint8_t* data, std::size_t size);
// A small cartridge of the mapper (mapper 0 when the loader refuses the
// number): a program that turns on the NMI and rendering and then waits, the
// same code and vectors in every 8 KB bank so that any power-on arrangement
// starts it. Started as the loading command does, without speed regulation.
void StartSmallCartridge(Machine& m, uint8_t mapper);
// No speed regulation, few frames presented.
void UnregulatedSpeed(Machine& m);
std::vector<uint8_t> SmallCartridge(uint8_t mapper);
// Runs frames while a game runs; a step given runs once, in the event pump of
// the first frame (where the window's commands run).
void RunFrames(Machine& m, int count, void (*stepInPump)(Machine&) = nullptr);
// The mapper a stored state names (its byte 33), 0 when too short.
uint8_t StoredMapper(const uint8_t* state, std::size_t size);

}  // namespace tp::fuzz
