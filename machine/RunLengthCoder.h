// The run-length coder of the save-state slot files.
//
// Tokens: a byte other than $CF stands for itself; $CF n b (n >= 1) stands
// for n copies of b; $CF $00 stands for one $CF. Runs of four or more equal
// bytes become one $CF token, at most 255 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tp {

enum class CoderResult {
    Done,
    CutToken,  // the tokens end inside a $CF token
    TooLong,   // they expand past the limit
};

constexpr unsigned char kRunEscape = 0xCF;

std::vector<uint8_t> CompressRuns(const uint8_t* data, std::size_t size);
inline std::vector<uint8_t> CompressRuns(const std::vector<uint8_t>& data) {
    return CompressRuns(data.data(), data.size());
}
// Replaces out with the expanded bytes. On CutToken it holds everything
// decoded before the cut; on TooLong, the first limit bytes (a few bytes of
// tokens can stand for any length of runs, so no more are made).
CoderResult ExpandRuns(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out,
                       std::size_t limit = SIZE_MAX);

}  // namespace tp
