// The settings layer: one section whose name and keys are found whatever
// their case, the program's defaults, and values the program never writes.
#include <QDir>
#include <cstring>

#include "frontend/Settings.h"
#include "support/SettingsAsExit.h"
#include "support/TestSupport.h"

namespace tp::test {
namespace {

// Checks the settings against real INI files in a temporary folder, which is new for each test
// because the fixture owns it. The helpers write raw text before a Settings object is built on the
// file and read the raw text back once something was stored. That way a test can look at both
// sides: the values the object returns for a given text, and the exact spelling it leaves in the
// file. Several tests then build a second Settings on the same path, so that the values are looked
// up anew and not in the object that stored them.
class SettingsStore : public ::testing::Test {
protected:
    QString File() const { return dir.File("Tinplate.ini").c_str(); }
    void Write(const std::string& text) { WriteFile(dir.File("Tinplate.ini"), {text.begin(), text.end()}); }
    std::string Text() const {
        auto bytes = ReadFile(dir.File("Tinplate.ini"));
        return {bytes.begin(), bytes.end()};
    }
    TempDir dir;
};

TEST_F(SettingsStore, AnEmptyStoreGivesTheDefaults) {
    // Nothing has been written yet, so the values below come from the program alone. FrameSkip is
    // the one number here whose default is negative.
    Settings settings(File());
    EXPECT_EQ(settings.Integer(Setting::Zoom), 0);
    EXPECT_EQ(settings.Text(Setting::RomPath), QDir::homePath());
    EXPECT_EQ(settings.Integer(Setting::FrameSkip), -1);
    EXPECT_EQ(settings.Integer(Setting::KeyA), 88);
    EXPECT_EQ(settings.Integer(Setting::KeyB), 90);
    EXPECT_EQ(settings.Integer(Setting::KeySelect), 67);
    EXPECT_EQ(settings.Integer(Setting::KeyStart), 86);
    EXPECT_EQ(settings.Text(Setting::Gamepad), "0");
    EXPECT_EQ(settings.Text(Setting::FavGame), "");
    EXPECT_EQ(settings.Text(Setting::FavGameDir), "");
    EXPECT_FALSE(settings.Switch(Setting::Accurate)) << "absent means off";
}

TEST_F(SettingsStore, SectionAndKeysAreFoundWhateverTheirCase) {
    Write("[startup]\nZOOM=2\nromPATH=/games\nFavGame=Tinplate Quest\n");
    Settings settings(File());
    EXPECT_EQ(settings.Integer(Setting::Zoom), 2);
    EXPECT_EQ(settings.Text(Setting::RomPath), "/games");
    EXPECT_EQ(settings.Text(Setting::FavGame), "Tinplate Quest") << "read under \"Startup\"";
    // The last argument is what Read returns when it finds nothing, so an "x" here would mean that
    // the lookup minded the case.
    EXPECT_EQ(settings.Read("STARTUP", "zoom", "x"), "2");

    // Writing reaches the same entries instead of making a second spelling.
    StoreAsExit(settings, 1, "/other", -1, 88, 90, 67, 86, "0", false);
    StoreFavourite(settings, "Game", "/games/Game.nes");
    const std::string text = Text();
    // The file began with "[startup]"; a header in the program's own spelling would be a second
    // section with the values split between the two.
    EXPECT_EQ(text.find("[StartUp]"), std::string::npos) << text;
    EXPECT_NE(text.find("ZOOM=1"), std::string::npos) << text;
    EXPECT_NE(text.find("FavGame=Game"), std::string::npos) << text;
    EXPECT_EQ(Settings(File()).Text(Setting::RomPath), "/other");
}

// Spellings are found through an index, not by listing every key of the
// file each time; a Sync reads in what another copy of the program or a hand
// wrote meanwhile, and the index follows it.
TEST_F(SettingsStore, WhatAnotherCopyWroteIsFoundAfterASync) {
    Write("[StartUp]\nZoom=1\n");
    Settings settings(File());
    EXPECT_EQ(settings.Integer(Setting::Zoom), 1);
    std::string text = "[startup]\nZOOM=2\nFAVGAME=Other\n";
    // The extra keys make the lookup work on a large file, and the last of them is read below to
    // show that the index reaches the end. They also change the file's size, which matters when
    // both writes fall within one time stamp and Qt has only the size to go by.
    for (int i = 0; i < 5000; ++i) text += "Extra" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    Write(text);
    ASSERT_TRUE(settings.Sync());
    EXPECT_EQ(settings.Integer(Setting::Zoom), 2);
    EXPECT_EQ(settings.Text(Setting::FavGame), "Other");
    EXPECT_EQ(settings.Read("STARTUP", "extra4999", ""), "4999");
    StoreFavourite(settings, "Game", "/games");
    EXPECT_EQ(Settings(File()).Text(Setting::FavGame), "Game") << "written under the spelling found";
    EXPECT_EQ(Text().find("favGame="), std::string::npos) << "no second spelling";
}

TEST_F(SettingsStore, ExitWritesPlainDecimals) {
    Settings settings(File());
    StoreAsExit(settings, 3, "/home/player/roms/Game.nes", -1, 32, 90, 67, 13, "7", false);
    const std::string text = Text();
    // A backward search from position 0 can match only at the very start, so the section header
    // has to be the first thing in the file.
    EXPECT_EQ(text.rfind("[StartUp]\n", 0), 0u) << text;
    // Each entry is searched with the line breaks around it, so "KeyA=320" or a longer key ending
    // in the same letters would not pass for "KeyA=32".
    for (const char* line : {"\nZoom=3\n", "\nRomPath=/home/player/roms/Game.nes\n", "\nFrameSkip=-1\n", "\nKeyA=32\n",
                             "\nKeyB=90\n", "\nKeySelect=67\n", "\nKeyStart=13\n", "\nGamepad=7\n",
                             "\nAccurate=0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    Settings again(File());
    EXPECT_EQ(again.Integer(Setting::Zoom), 3);
    EXPECT_EQ(again.Integer(Setting::KeyA), 32);
    EXPECT_EQ(again.Integer(Setting::KeyStart), 13);
    EXPECT_EQ(again.Text(Setting::Gamepad), "7") << "kept as stored";
}

TEST_F(SettingsStore, ValuesTheProgramNeverWritesFallBack) {
    struct Case {
        const char* zoom;
        const char* frameSkip;
        const char* key;
        const char* accurate;
        int expectedZoom;
        int expectedSkip;
        int expectedKey;
        bool expectedAccurate;
    };
    // A number out of range gives the default and is not clamped: Zoom=4 becomes 0, not 3, and
    // KeyA=256 becomes 88, not 255. Fractions are rounded before they are used, so 2.6 is frame
    // skip 3 and 65.4 is key 65. The switch has no range: -1 turns it on, while 0.4 rounds to 0
    // and leaves it off.
    const Case cases[] = {
        {"3", "10", "255", "1", 3, 10, 255, true},     // the largest values in range
        {"4", "11", "256", "-1", 0, -1, 88, true},     // one past them; any number but 0 is on
        {"-1", "-2", "-1", "0", 0, -1, 88, false},     // below
        {"abc", "fast", "X", "yes", 0, -1, 88, false}, // not numbers
        {"", "", "", "", 0, -1, 88, false},            // empty
        {" 2 ", "2.6", "65.4", "0.4", 2, 3, 65, false}, // numbers a hand might write, rounded
        {"1e9", "nan", "inf", "nan", 0, -1, 88, false}, // numbers far out
    };
    int number = 0;
    for (const Case& c : cases) {
        // A file each: Qt keeps a parsed file while its time and size stay the same.
        const std::string file = dir.File("case" + std::to_string(number++) + ".ini");
        // For the empty case this leaves lines such as "Zoom=", where the key is present without a
        // value, which is not the same as an absent key.
        const std::string text = std::string("[StartUp]\nZoom=") + c.zoom + "\nFrameSkip=" + c.frameSkip + "\nKeyA=" + c.key +
                                 "\nAccurate=" + c.accurate + "\n";
        WriteFile(file, {text.begin(), text.end()});
        Settings settings(QString::fromStdString(file));
        EXPECT_EQ(settings.Integer(Setting::Zoom), c.expectedZoom) << "Zoom=" << c.zoom;
        EXPECT_EQ(settings.Integer(Setting::FrameSkip), c.expectedSkip) << "FrameSkip=" << c.frameSkip;
        EXPECT_EQ(settings.Integer(Setting::KeyA), c.expectedKey) << "KeyA=" << c.key;
        EXPECT_EQ(settings.Switch(Setting::Accurate), c.expectedAccurate) << "Accurate=" << c.accurate;
    }
}

TEST_F(SettingsStore, AStoreOfRandomBytesReadsAsDefaultsAndIsWrittenAfresh) {
    std::vector<uint8_t> noise(4096);
    uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. The fixed seed gives the same bytes
    // on each run, and the shift takes bits 16 to 23 because the lowest bits of such a generator
    // repeat after a short period.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    WriteFile(dir.File("Tinplate.ini"), noise);
    {
        // This object goes out of scope before the second one opens the file, so the values
        // checked at the end do not come from it.
        Settings settings(File());
        EXPECT_EQ(settings.Integer(Setting::Zoom), 0);
        EXPECT_EQ(settings.Integer(Setting::FrameSkip), -1);
        EXPECT_EQ(settings.Integer(Setting::KeyA), 88);
        // The values read back below differ from their defaults: Zoom 2 against 0, FrameSkip 4
        // against -1, Gamepad "1" against "0", Accurate on against off. A file that still read as
        // noise would therefore fail.
        StoreAsExit(settings, 2, "/roms", 4, 88, 90, 67, 86, "1", true);
    }
    Settings again(File());
    EXPECT_EQ(again.Integer(Setting::Zoom), 2);
    EXPECT_EQ(again.Integer(Setting::FrameSkip), 4);
    EXPECT_EQ(again.Text(Setting::Gamepad), "1");
    EXPECT_TRUE(again.Switch(Setting::Accurate));
}

// The switch was called "AccurateScroll" before: read while there is no
// "Accurate", and replaced by it at the next exit.
TEST_F(SettingsStore, TheEarlierAccurateScrollIsCarriedOver) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The last three rows hold both keys with opposite answers, so the result tells which one was
    // read. Presence decides, not a usable value: "Accurate=yes" is no number and counts as off,
    // and the 1 under the earlier name is not consulted.
    const Case cases[] = {
        {"[StartUp]\nAccurateScroll=1\n", true},
        {"[StartUp]\naccuratescroll=0\n", false},
        {"[StartUp]\nAccurateScroll=1\nAccurate=0\n", false},  // the new key wins
        {"[StartUp]\nAccurateScroll=0\nAccurate=1\n", true},
        {"[StartUp]\nAccurateScroll=1\nAccurate=yes\n", false},  // present, if not a number
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = dir.File("carried" + std::to_string(number++) + ".ini");
        // The range stops at strlen, so the terminating zero of the literal does not end up in the
        // file.
        WriteFile(file, {c.text, c.text + std::strlen(c.text)});
        Settings settings(QString::fromStdString(file));
        EXPECT_EQ(settings.Switch(Setting::Accurate), c.expected);
        // The argument is evaluated before the call, so the switch is still read from the earlier
        // key and its value survives when the store drops that key.
        StoreAsExit(settings, 0, "/roms", -1, 88, 90, 67, 86, "0", settings.Switch(Setting::Accurate));
        const std::vector<uint8_t> bytes = ReadFile(file);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("ccurateScroll"), std::string::npos) << text;
        EXPECT_NE(text.find(c.expected ? "\nAccurate=1\n" : "\nAccurate=0\n"), std::string::npos) << text;
        EXPECT_EQ(Settings(QString::fromStdString(file)).Switch(Setting::Accurate), c.expected);
    }
}

}  // namespace
}  // namespace tp::test
