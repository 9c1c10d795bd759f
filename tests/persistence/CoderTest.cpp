// The run-length coder of the slot files.
#include <random>

#include "persistence/misc.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Parentheses select the count-and-value constructor; in braces the two arguments would be taken
// as list elements.
Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

struct CoderCase {
    const char* name;
    Bytes plain;
    Bytes packed;
};

TEST(Coder, EncodesAndDecodesTheTokenFormat) {
    // Four or more equal bytes become 0xCF, count, byte; a 0xCF in a shorter run becomes 0xCF,
    // 0x00. The count is one byte, so 300 zeros split into 255 and 45 (0x2D), and 258 sevens leave
    // three over, too few for a token.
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
    TempDir dir;
    for (const CoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("plain"), c.plain);
        // A failure ends the test here, as the folder may still hold the packed file of the case
        // before.
        ASSERT_EQ(CompressFile(dir.File("plain"), dir.File("packed")), CoderResult::Done);
        EXPECT_EQ(ReadFile(dir.File("packed")), c.packed);
        ASSERT_EQ(ExpandFile(dir.File("packed"), dir.File("back")), CoderResult::Done);
        EXPECT_EQ(ReadFile(dir.File("back")), c.plain);
        EXPECT_TRUE(FileExists(dir.File("back")));
    }
}

// Runs and escape bytes crossing the 4096-byte blocks of both sides.
TEST(Coder, RoundTripsRandomDataWithManyEscapeBytes) {
    std::mt19937 random(1234);
    TempDir dir;
    for (size_t size : {4095u, 4096u, 4097u, 100000u}) {
        SCOPED_TRACE(size);
        Bytes plain;
        while (plain.size() < size) {
            uint8_t byte = random() % 3 == 0 ? 0xCF : static_cast<uint8_t>(random());
            // About one run in four is 0 to 599 long and can pass the 255 a count holds; the
            // others are 1 to 4 long, on both sides of the shortest packed run. A length of 0 adds
            // nothing and the loop goes on.
            size_t run = random() % 4 == 0 ? random() % 600 : 1 + random() % 4;
            // The last run is clipped to hit the size exactly: with 4090 of 4095 bytes filled, a
            // run of 300 adds 5.
            plain.insert(plain.end(), std::min(run, size - plain.size()), byte);
        }
        WriteFile(dir.File("plain"), plain);
        ASSERT_EQ(CompressFile(dir.File("plain"), dir.File("packed")), CoderResult::Done);
        ASSERT_EQ(ExpandFile(dir.File("packed"), dir.File("back")), CoderResult::Done);
        EXPECT_EQ(ReadFile(dir.File("back")), plain);
    }
}

TEST(Coder, ReportsCutTokensAndFilesItCannotUse) {
    TempDir dir;
    // The first input ends right after the escape byte, the second after the count 9 with no byte
    // to repeat. The two bytes decoded before the cut must still be written.
    for (const Bytes& cut : {Bytes{1, 2, 0xCF}, Bytes{1, 2, 0xCF, 0x09}}) {
        WriteFile(dir.File("packed"), cut);
        EXPECT_EQ(ExpandFile(dir.File("packed"), dir.File("back")), CoderResult::CutToken);
        EXPECT_EQ(ReadFile(dir.File("back")), (Bytes{1, 2}));
    }
    EXPECT_EQ(ExpandFile(dir.File("missing"), dir.File("back")), CoderResult::CannotRead);
    EXPECT_EQ(CompressFile(dir.File("missing"), dir.File("back")), CoderResult::CannotRead);
    WriteFile(dir.File("plain"), {1, 2, 3});
    // The input is readable, so the output path must be what fails: here its parent is a regular
    // file, below a folder that does not exist.
    EXPECT_EQ(CompressFile(dir.File("plain"), dir.File("plain") + "/x"), CoderResult::CannotWrite);
    EXPECT_EQ(ExpandFile(dir.File("plain"), dir.File("nowhere/x")), CoderResult::CannotWrite);
}

// A limit keeps a small file from expanding without end: what lies past it
// is not written, only reported.
TEST(Coder, ExpandsNoFurtherThanTheLimit) {
    struct Case {
        const char* name;
        Bytes packed;
        size_t limit;
        CoderResult result;
        Bytes plain;
    };
    // The limit counts expanded bytes, and reaching it exactly is still Done. With limit 3, the 1
    // and two of the four 2s are written. Once the output is full, a cut token reports TooLong,
    // not CutToken.
    const Case cases[] = {
        {"ends at the limit", {1, 0xCF, 4, 2}, 5, CoderResult::Done, {1, 2, 2, 2, 2}},
        {"a run crosses the limit", {1, 0xCF, 4, 2}, 3, CoderResult::TooLong, {1, 2, 2}},
        {"a literal after the limit", {1, 2, 3}, 2, CoderResult::TooLong, {1, 2}},
        {"an escaped byte after the limit", {1, 0xCF, 0}, 1, CoderResult::TooLong, {1}},
        {"a cut token after the limit", {1, 0xCF}, 1, CoderResult::TooLong, {1}},
        {"a cut token before the limit", {1, 0xCF}, 5, CoderResult::CutToken, {1}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("packed"), c.packed);
        EXPECT_EQ(ExpandFile(dir.File("packed"), dir.File("back"), c.limit), c.result);
        EXPECT_EQ(ReadFile(dir.File("back")), c.plain);
    }
}

}  // namespace
}  // namespace tp::test
