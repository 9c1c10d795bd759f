// The run-length coder of the save-state slot files.
//
// Tokens: a byte other than $CF stands for itself; $CF n b (n >= 1) stands
// for n copies of b; $CF $00 stands for one $CF. Runs of four or more equal
// bytes become one $CF token, at most 255 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tp {

enum class CoderResult {
    Done,
    CannotRead,   // the source is missing or unreadable
    CannotWrite,  // the destination could not be created or written
    CutToken,     // the source ends inside a $CF token (ExpandFile only)
    TooLong,      // the source expands past the limit (ExpandFile only)
};

constexpr unsigned char kRunEscape = 0xCF;

// Both replace the destination; they read and write in 4096-byte blocks.
CoderResult CompressFile(const std::string& source, const std::string& destination);
// On CutToken the destination holds everything decoded before the cut; on
// TooLong, the first limit bytes (the rest is never written: a few bytes of
// tokens can stand for any length of runs).
CoderResult ExpandFile(const std::string& source, const std::string& destination,
                       std::size_t limit = SIZE_MAX);

}  // namespace tp
