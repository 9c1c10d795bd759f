// Joypad 1 from the keyboard or the joystick: the joystick's thresholds and
// button masks, the source switch, the letter-A auto-fire, the keyboard
// while no joystick is connected and a joystick plugged in while the program
// runs.
#include <SDL.h>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

#include "frontend/Joystick.h"

namespace tp {
namespace {

using Bytes = std::array<uint8_t, 8>;

TEST(JoystickState, ThresholdsAndExactButtonMasks) {
    struct Case {
        int32_t x, y;
        uint32_t buttons;
        uint8_t a, b, up, down, left, right;
    } cases[] = {
        {32768, 32768, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},  // centred, nothing held
        {299, 32768, 0, 0x40, 0x40, 0x40, 0x40, 0x41, 0x40},
        {300, 32768, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
        {60000, 60000, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
        {60001, 60001, 0, 0x40, 0x40, 0x40, 0x41, 0x40, 0x41},
        {32768, 299, 0, 0x40, 0x40, 0x41, 0x40, 0x40, 0x40},
        {0, 0, 0, 0x40, 0x40, 0x41, 0x40, 0x41, 0x40},  // held up and left
        {32768, 32768, 1, 0x40, 1, 0x40, 0x40, 0x40, 0x40},
        {32768, 32768, 2, 2, 0x40, 0x40, 0x40, 0x40, 0x40},
        {32768, 32768, 3, 2, 1, 0x40, 0x40, 0x40, 0x40},
        {32768, 32768, 4, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},  // a third button alone
        {32768, 32768, 5, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},  // buttons 1 and 3
        {32768, 32768, 7, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " buttons " << c.buttons);
        joyA = joyB = 0x40;  // as the poll starts
        UpdateJoystickState(c.x, c.y, c.buttons);
        EXPECT_EQ(joyA, c.a);
        EXPECT_EQ(joyB, c.b);
        EXPECT_EQ(joyUp, c.up);
        EXPECT_EQ(joyDown, c.down);
        EXPECT_EQ(joyLeft, c.left);
        EXPECT_EQ(joyRight, c.right);
    }
}

TEST(JoystickState, GamepadSettingSelectsTheJoystickOnlyWhenItReadsAsZero) {
    struct Case {
        const char* setting;
        bool joystick;
    } cases[] = {
        {"0", true}, {" 0 ", true}, {"0.0", true}, {"-0", true}, {"1", false},
        {"7", false}, {"", false},  {"abc", false}, {"0abc", false}, {"01", false},
    };
    for (const Case& c : cases) {
        gamepadSetting = c.setting;
        EXPECT_EQ(GamepadIsSource(), c.joystick) << '"' << c.setting << '"';
    }
    gamepadSetting = "0";
}

// Every test starts from the program's start: no key touched, the joystick
// as the source, the default keys.
class JoypadSample : public ::testing::Test {
protected:
    void SetUp() override {
        std::fill(std::begin(keyState), std::end(keyState), 0);
        gamepadSetting = "0";
        joystickConnected = false;
        keyA = kDefaultKeyA;
        keyB = kDefaultKeyB;
        keySelect = kDefaultKeySelect;
        keyStart = kDefaultKeyStart;
    }
    void TearDown() override { joystickConnected = false; }

    Bytes Joypad() const {
        Bytes bytes;
        std::copy(std::begin(buttons), std::end(buttons), bytes.begin());
        return bytes;
    }

    // The joypad sampled into, and the frame it is sampled in.
    uint8_t buttons[8] = {};
    int32_t frameCount = 0;
};

TEST_F(JoypadSample, WithoutAJoystickTheKeyboardDrivesTheJoypadWhateverTheSetting) {
    OpenJoysticks();
    if (SDL_NumJoysticks() > 0) {
        CloseJoysticks();
        GTEST_SKIP() << "a joystick is plugged in";
    }
    keyState[88] = 0x41;  // X: A
    keyState[90] = 0x40;  // Z released
    keyState[67] = 0x41;  // C: Select
    keyState[39] = 0x41;  // Right
    keyState[38] = 0x40;  // Up released
    for (const char* setting : {"0", "1"}) {
        gamepadSetting = setting;
        for (int frame = 1; frame <= 2; ++frame) {
            CheckJoystick();
            EXPECT_FALSE(joystickConnected);
            EXPECT_FALSE(JoystickDrivesJoypad()) << setting;
            EXPECT_EQ((Bytes{joyA, joyB, joyUp, joyDown, joyLeft, joyRight, 0, 0}),
                      (Bytes{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0, 0}))
                << "the joystick source holds nothing";
            frameCount = frame;
            SampleJoypadFromSources(buttons, frameCount);
            EXPECT_EQ(Joypad(), (Bytes{0x41, 0x40, 0x41, 0, 0x40, 0, 0, 0x41})) << setting << ", frame " << frame;
        }
    }
    CloseJoysticks();
}

TEST_F(JoypadSample, KeyboardSourceFollowsTheKeysAndTheAutoFireKey) {
    gamepadSetting = "1";
    keyA = 32;  // space, as the key dialog may set it
    keyState[32] = 0x41;
    keyState[90] = 0x40;  // Z released
    keyState[39] = 0x41;  // Right
    keyState[37] = 0x40;
    frameCount = 10;
    SampleJoypadFromSources(buttons, frameCount);
    EXPECT_EQ(Joypad(), (Bytes{0x41, 0x40, 0, 0, 0, 0, 0x40, 0x41})) << "keys never touched read 0";

    keyState[65] = 0x41;  // the letter A held: A and B drop out on even frames
    for (int frame = 11; frame <= 14; ++frame) {
        frameCount = frame;
        SampleJoypadFromSources(buttons, frameCount);
        EXPECT_EQ(buttons[0], frame % 2 ? 0x41 : 0x40) << frame;
        EXPECT_EQ(buttons[1], 0x40) << frame;
        EXPECT_EQ(buttons[7], 0x41) << frame;
    }

    // With a joystick as source the same rule applies to its buttons.
    gamepadSetting = "0";
    joystickConnected = true;
    joyA = 2;
    for (int frame = 21; frame <= 22; ++frame) {
        frameCount = frame;
        SampleJoypadFromSources(buttons, frameCount);
        EXPECT_EQ(buttons[0], frame % 2 ? 2 : 0x40) << frame;
    }
}

TEST_F(JoypadSample, CodesOutsideTheKeyTableReadAsNeverTouched) {
    gamepadSetting = "1";
    keyA = 300;
    keyB = -1;
    keyState[300 & 0xFF] = 0x41;
    SampleJoypadFromSources(buttons, frameCount);
    EXPECT_EQ(buttons[0], 0);
    EXPECT_EQ(buttons[1], 0);
}

// SDL's virtual joystick stands in for one plugged in while the program
// runs; SDL has no game-controller mapping for it, so it plays as joysticks
// always have.
TEST_F(JoypadSample, AJoystickPluggedInLaterIsPickedUpAndScaled) {
    OpenJoysticks();
    if (SDL_NumJoysticks() > 0) {
        CloseJoysticks();
        GTEST_SKIP() << "a joystick is plugged in";
    }
    CheckJoystick();
    EXPECT_EQ(joyLeft, 0x40);

    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    if (index < 0) {
        CloseJoysticks();
        GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    }
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    CheckJoystick(false);
    EXPECT_FALSE(joystickConnected) << "a frame's read with no pad open leaves finding pads to the pad timer";
    CheckJoystick();
    ASSERT_TRUE(joystickConnected);
    struct Case {
        int16_t x, y;
        bool button1, button2;
        uint8_t a, b, up, down, left, right;
    } cases[] = {
        {0, 0, false, false, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},          // centred
        {-32768, 32767, true, false, 0x40, 1, 0x40, 0x41, 0x41, 0x40},     // full left and down
        {32767, -32768, false, true, 2, 0x40, 0x41, 0x40, 0x40, 0x41},     // full right and up
        {-32468, 27232, true, true, 2, 1, 0x40, 0x40, 0x40, 0x40},         // 300 and 60000 scaled
        {-32469, 27233, false, false, 0x40, 0x40, 0x40, 0x41, 0x41, 0x40}, // 299 and 60001
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axes " << c.x << ", " << c.y);
        SDL_JoystickSetVirtualAxis(stick, 0, c.x);
        SDL_JoystickSetVirtualAxis(stick, 1, c.y);
        SDL_JoystickSetVirtualButton(stick, 0, c.button1);
        SDL_JoystickSetVirtualButton(stick, 1, c.button2);
        CheckJoystick(false);  // a frame's read of the pad it has
        EXPECT_EQ(joyA, c.a);
        EXPECT_EQ(joyB, c.b);
        EXPECT_EQ(joyUp, c.up);
        EXPECT_EQ(joyDown, c.down);
        EXPECT_EQ(joyLeft, c.left);
        EXPECT_EQ(joyRight, c.right);
    }

    // Connected, the setting chooses: the stick held left, the keyboard's Right.
    keyState[39] = 0x41;
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(stick, 1, 0);
    CheckJoystick();
    EXPECT_TRUE(JoystickDrivesJoypad());
    SampleJoypadFromSources(buttons, frameCount);
    EXPECT_EQ(buttons[6], 0x41);
    EXPECT_EQ(buttons[7], 0x40);
    gamepadSetting = "1";
    EXPECT_FALSE(JoystickDrivesJoypad());
    SampleJoypadFromSources(buttons, frameCount);
    EXPECT_EQ(buttons[6], 0);
    EXPECT_EQ(buttons[7], 0x41);
    gamepadSetting = "0";

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    CheckJoystick();
    EXPECT_FALSE(joystickConnected) << "pulled out";
    EXPECT_EQ(joyUp, 0x40);
    EXPECT_EQ(joyLeft, 0x40);
    EXPECT_EQ(joyA, 0x40);
    SampleJoypadFromSources(buttons, frameCount);
    EXPECT_EQ(buttons[7], 0x41) << "the keyboard again";
    CloseJoysticks();
}

// SDL's virtual game controller: a:b0 b:b1 back:b4 start:b6, the D-pad on
// b11-b14, the left stick on axes 0 and 1.
constexpr int kPadA = 0, kPadB = 1, kPadBack = 4, kPadStart = 6, kPadUp = 11, kPadLeft = 13, kPadRight = 14;

TEST_F(JoypadSample, AGameControllerPlaysWithoutSetupAndASecondOneIsJoypad2) {
    OpenJoysticks();
    if (SDL_NumJoysticks() > 0) {
        CloseJoysticks();
        GTEST_SKIP() << "a joystick is plugged in";
    }
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
    if (first < 0 || second < 0) {
        CloseJoysticks();
        GTEST_SKIP() << "no virtual controller: " << SDL_GetError();
    }
    CheckJoystick();
    ASSERT_TRUE(joystickConnected);
    ASSERT_TRUE(secondJoystickConnected);
    EXPECT_EQ(JoystickName(0), "Virtual Controller");
    SDL_Joystick* one = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(first));
    SDL_Joystick* two = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(second));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);

    // Pad 1: A, Start and the D-pad's left; the keyboard's Select beside them.
    SDL_JoystickSetVirtualButton(one, kPadA, 1);
    SDL_JoystickSetVirtualButton(one, kPadStart, 1);
    SDL_JoystickSetVirtualButton(one, kPadLeft, 1);
    keyState[kDefaultKeySelect] = 0x41;
    // Pad 2: B, Back and the left stick pushed up and right past half way.
    SDL_JoystickSetVirtualButton(two, kPadB, 1);
    SDL_JoystickSetVirtualButton(two, kPadBack, 1);
    SDL_JoystickSetVirtualAxis(two, 0, 20000);
    SDL_JoystickSetVirtualAxis(two, 1, -20000);
    CheckJoystick();
    SampleJoypadFromSources(buttons, frameCount);
    EXPECT_EQ(Joypad(), (Bytes{0x41, 0x40, 0x41, 0x41, 0x40, 0x40, 0x41, 0x40}));
    uint8_t joypad2[8] = {};
    SampleSecondJoypadFromSources(joypad2);
    EXPECT_EQ((Bytes{joypad2[0], joypad2[1], joypad2[2], joypad2[3], joypad2[4], joypad2[5], joypad2[6], joypad2[7]}),
              (Bytes{0x40, 0x41, 0x41, 0x40, 0x41, 0x40, 0x40, 0x41}));

    // A stick short of half way is no direction; a D-pad's two opposites are neither.
    SDL_JoystickSetVirtualAxis(two, 0, 10000);
    SDL_JoystickSetVirtualAxis(two, 1, 0);
    SDL_JoystickSetVirtualButton(one, kPadRight, 1);
    SDL_JoystickSetVirtualButton(one, kPadUp, 1);
    CheckJoystick();
    SampleJoypadFromSources(buttons, frameCount);
    EXPECT_EQ(buttons[4], 0x41);
    EXPECT_EQ(buttons[6], 0x40);
    EXPECT_EQ(buttons[7], 0x40);
    SampleSecondJoypadFromSources(joypad2);
    EXPECT_EQ(joypad2[kButtonRight], 0x40);

    // The keyboard chosen: joypad 2 from its keys.
    gamepadSetting = "1";
    keyState[player2Keys[kButtonStart]] = 0x41;
    SampleSecondJoypadFromSources(joypad2);
    EXPECT_EQ(joypad2[kButtonStart], 0x41);
    EXPECT_EQ(joypad2[kButtonB], 0) << "its key never touched";
    gamepadSetting = "0";

    // Pad 1 pulled out: pad 2 stays joypad 2's, and joypad 1 is the keyboard's.
    SDL_JoystickDetachVirtual(first);
    CheckJoystick(false);  // a frame's read notices it too
    EXPECT_FALSE(joystickConnected);
    EXPECT_TRUE(secondJoystickConnected);
    SDL_JoystickDetachVirtual(0);  // the second pad, first in SDL's list now
    CheckJoystick();
    EXPECT_FALSE(secondJoystickConnected);
    CloseJoysticks();
}

}  // namespace
}  // namespace tp
