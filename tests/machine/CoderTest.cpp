// The run-length coder of the slot files.
#include <random>

#include "machine/RunLengthCoder.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Pins the token format in both directions: CompressRuns must give the exact packed bytes, and
// ExpandRuns must turn them back into the plain ones. Expanded wraps the decoder for all the
// tests, checking its result code and returning whatever was produced, so that partial output
// after a cut token or at a limit can be compared too.
Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

Bytes Expanded(const Bytes& packed, CoderResult expected = CoderResult::Done, size_t limit = SIZE_MAX) {
    Bytes plain;
    EXPECT_EQ(ExpandRuns(packed.data(), packed.size(), plain, limit), expected);
    return plain;
}

struct CoderCase {
    const char* name;
    Bytes plain;
    Bytes packed;
};

TEST(Coder, EncodesAndDecodesTheTokenFormat) {
    // $CF starts a token: a count and a value for runs of 4 to 255, or a 0 for one literal $CF.
    // Longer runs are split, so 300 zeros become 255 + 45 ($2D), while the 3 left over from 258
    // stay literal.
    const CoderCase cases[] = {
        {"five equal bytes", Repeat(0x05, 5), {0xCF, 0x05, 0x05}},
        {"three equal bytes stay literal", Repeat(0x05, 3), {0x05, 0x05, 0x05}},
        {"a single escape byte", {0xCF}, {0xCF, 0x00}},
        {"three escape bytes", Repeat(0xCF, 3), {0xCF, 0x00, 0xCF, 0x00, 0xCF, 0x00}},
        {"four escape bytes", Repeat(0xCF, 4), {0xCF, 0x04, 0xCF}},
        {"300 zeros split at 255", Repeat(0x00, 300), {0xCF, 0xFF, 0x00, 0xCF, 0x2D, 0x00}},
        {"255 then 3 left over", Repeat(0x07, 258), {0xCF, 0xFF, 0x07, 0x07, 0x07, 0x07}},
        {"mixed", {1, 2, 2, 2, 2, 3, 0xCF, 3}, {1, 0xCF, 4, 2, 3, 0xCF, 0, 3}},
        {"empty", {}, {}},
    };
    for (const CoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompressRuns(c.plain), c.packed);
        EXPECT_EQ(Expanded(c.packed), c.plain);
    }
}

TEST(Coder, RoundTripsRandomDataWithManyEscapeBytes) {
    std::mt19937 random(1234);
    for (size_t size : {4095u, 4096u, 4097u, 100000u}) {
        SCOPED_TRACE(size);
        Bytes plain;
        while (plain.size() < size) {
            uint8_t byte = random() % 3 == 0 ? 0xCF : static_cast<uint8_t>(random());
            // Mostly runs of 1 to 4, around the shortest length that is packed; one in four draws
            // gives 0 to 599, which can pass the 255 split. A run of 0 adds nothing and the loop
            // draws again.
            size_t run = random() % 4 == 0 ? random() % 600 : 1 + random() % 4;
            // Trimming the last run makes the data exactly the wanted size.
            plain.insert(plain.end(), std::min(run, size - plain.size()), byte);
        }
        EXPECT_EQ(Expanded(CompressRuns(plain)), plain);
    }
}

TEST(Coder, ReportsCutTokens) {
    // One token is cut before its count, the other before its value; the two literals ahead of it
    // are still delivered.
    for (const Bytes& cut : {Bytes{1, 2, 0xCF}, Bytes{1, 2, 0xCF, 0x09}})
        EXPECT_EQ(Expanded(cut, CoderResult::CutToken), (Bytes{1, 2}));
}

// A limit keeps a few bytes of tokens from expanding without end: what lies
// past it is not made, only reported.
TEST(Coder, ExpandsNoFurtherThanTheLimit) {
    struct Case {
        const char* name;
        Bytes packed;
        size_t limit;
        CoderResult result;
        Bytes plain;
    };
    // The limit counts plain bytes. Reaching it exactly with no input left is Done, but any
    // further input is TooLong, even a cut token: {1, $CF} gives TooLong at limit 1 and CutToken
    // at limit 5.
    const Case cases[] = {
        {"ends at the limit", {1, 0xCF, 4, 2}, 5, CoderResult::Done, {1, 2, 2, 2, 2}},
        {"a run crosses the limit", {1, 0xCF, 4, 2}, 3, CoderResult::TooLong, {1, 2, 2}},
        {"a literal after the limit", {1, 2, 3}, 2, CoderResult::TooLong, {1, 2}},
        {"an escaped byte after the limit", {1, 0xCF, 0}, 1, CoderResult::TooLong, {1}},
        {"a cut token after the limit", {1, 0xCF}, 1, CoderResult::TooLong, {1}},
        {"a cut token before the limit", {1, 0xCF}, 5, CoderResult::CutToken, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expanded(c.packed, c.result, c.limit), c.plain);
    }
}

}  // namespace
}  // namespace tp::test
