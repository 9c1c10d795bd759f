// Qt key events as the key numbers the settings keep.
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "frontend/KeyCodes.h"

namespace tp {
namespace {

// Builds a key press from the key and modifiers alone. The event carries no text and no native key
// code, so the number can come only from those two.
int Code(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return VirtualKeyCode(event);
}

// Letters and digits keep their upper-case ASCII values, and Shift must not change them: A gives
// 65 either way. The function keys run on from F1 at 112, so F5 is 112 + 4 = 116 and F12 is 123.
TEST(KeyCodes, KeysTheProgramStoresKeepTheirNumbers) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int code;
    } cases[] = {
        {Qt::Key_X, Qt::NoModifier, 88},   {Qt::Key_Z, Qt::NoModifier, 90},
        {Qt::Key_C, Qt::NoModifier, 67},   {Qt::Key_V, Qt::NoModifier, 86},
        {Qt::Key_A, Qt::NoModifier, 65},   {Qt::Key_A, Qt::ShiftModifier, 65},
        {Qt::Key_Left, Qt::NoModifier, 37}, {Qt::Key_Up, Qt::NoModifier, 38},
        {Qt::Key_Right, Qt::NoModifier, 39}, {Qt::Key_Down, Qt::NoModifier, 40},
        {Qt::Key_0, Qt::NoModifier, 48},   {Qt::Key_7, Qt::NoModifier, 55},
        {Qt::Key_9, Qt::NoModifier, 57},   {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Space, Qt::NoModifier, 32}, {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_F5, Qt::NoModifier, 116}, {Qt::Key_F7, Qt::NoModifier, 118},
        {Qt::Key_F1, Qt::NoModifier, 112}, {Qt::Key_F12, Qt::NoModifier, 123},
        {Qt::Key_Shift, Qt::ShiftModifier, 16}, {Qt::Key_Control, Qt::ControlModifier, 17},
        {Qt::Key_Alt, Qt::AltModifier, 18},
    };
    // The hex output makes a failing key easy to find among the Qt::Key values.
    for (const Case& c : cases) EXPECT_EQ(Code(c.key, c.modifiers), c.code) << std::hex << c.key;
}

// The same Qt key is sent with and without KeypadModifier, the only thing that tells the two
// apart: 7 gives 96 + 7 = 103 on the keypad and 55 on the main keys.
TEST(KeyCodes, KeypadKeysHaveNumbersOfTheirOwnWhereTheMainKeysDiffer) {
    for (int digit = 0; digit <= 9; ++digit) {
        EXPECT_EQ(Code(Qt::Key_0 + digit, Qt::KeypadModifier), 96 + digit) << digit;
        EXPECT_EQ(Code(Qt::Key_0 + digit), 48 + digit) << digit;
    }
    struct Case {
        int key;
        int keypad, main;
    } cases[] = {
        {Qt::Key_Asterisk, 106, 56},  {Qt::Key_Plus, 107, 187}, {Qt::Key_Minus, 109, 189},
        {Qt::Key_Period, 110, 190},   {Qt::Key_Slash, 111, 191},
        {Qt::Key_Enter, 13, 13},      {Qt::Key_Home, 36, 36},   // without Num Lock: the main keys' numbers
        {Qt::Key_Left, 37, 37},       {Qt::Key_Clear, 12, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code(c.key, Qt::KeypadModifier), c.keypad) << std::hex << c.key;
        EXPECT_EQ(Code(c.key), c.main) << std::hex << c.key;
    }
}

// With Shift held Qt reports the sign, not the key under it, so "!" has to lead back to the 1 key
// (49) and "?" to the slash key's 191. Shift+Tab arrives as Key_Backtab and must still give Tab's
// 9. A key without a number gives -1, and so does key 0.
TEST(KeyCodes, ShiftedSignsAreTheirKeysAndKeysWithoutNumberAreRefused) {
    EXPECT_EQ(Code(Qt::Key_Exclam, Qt::ShiftModifier), 49);
    EXPECT_EQ(Code(Qt::Key_ParenRight, Qt::ShiftModifier), 48);
    EXPECT_EQ(Code(Qt::Key_Question, Qt::ShiftModifier), 191);
    EXPECT_EQ(Code(Qt::Key_Backtab, Qt::ShiftModifier), 9);
    EXPECT_EQ(Code(Qt::Key_unknown), -1);
    EXPECT_EQ(Code(Qt::Key_Adiaeresis), -1);
    EXPECT_EQ(Code(Qt::Key_Launch0), -1);
    EXPECT_EQ(Code(0), -1);
}

}  // namespace
}  // namespace tp
