/*
 * Turns Qt key events into virtual-key numbers, and those numbers back into names to show. Both
 * directions read one constant table of key runs, searched by Qt value for a number and by number
 * for a name. A second table gives the common names, so the key table is asked for a name only
 * when neither arithmetic nor that table has one. Nothing here keeps state, so the calls may come
 * in any order. Several Qt keys can share a number, so a number does not always lead back to the
 * Qt key it came from.
 */
#include "frontend/KeyCodes.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace tp {

namespace {

// Qt keys first to last take the numbers from code on. A keypad row counts
// only for keys of the keypad; a keypad key without a row of its own (Home,
// Enter, the arrows without Num Lock) takes the number of the main key.
// Punctuation takes the numbers of its key on a US keyboard, shifted or not,
// so Shift+1 is still 49.
struct KeyRange {
    // Both ends belong to the run, so a single key has first equal to last. A longer run needs Qt
    // values that follow each other without a gap, as the letters do.
    int first;
    int last;
    // The number of first; the others follow by distance, so Qt::Key_C gets 65 + 2 = 67.
    int code;
    bool keypad;
};

// Where ordinary rows share a number, the first one gives KeyName its Qt key: 179 is named after
// Qt::Key_MediaPlay, so a new row for a number already here belongs below the old one. A key may
// have one row of each kind: Qt::Key_Asterisk is 56 on the main block and 106 on the keypad.
constexpr KeyRange kKeys[] = {
    {Qt::Key_A, Qt::Key_Z, 65, false},
    {Qt::Key_0, Qt::Key_9, 48, false},
    {Qt::Key_0, Qt::Key_9, 96, true},
    {Qt::Key_F1, Qt::Key_F24, 112, false},
    {Qt::Key_Backspace, Qt::Key_Backspace, 8, false},
    {Qt::Key_Tab, Qt::Key_Tab, 9, false},
    {Qt::Key_Backtab, Qt::Key_Backtab, 9, false},
    {Qt::Key_Clear, Qt::Key_Clear, 12, false},
    {Qt::Key_Return, Qt::Key_Return, 13, false},
    {Qt::Key_Enter, Qt::Key_Enter, 13, false},
    {Qt::Key_Shift, Qt::Key_Shift, 16, false},
    {Qt::Key_Control, Qt::Key_Control, 17, false},
    {Qt::Key_Alt, Qt::Key_Alt, 18, false},
    {Qt::Key_AltGr, Qt::Key_AltGr, 18, false},
    {Qt::Key_Pause, Qt::Key_Pause, 19, false},
    {Qt::Key_CapsLock, Qt::Key_CapsLock, 20, false},
    {Qt::Key_Escape, Qt::Key_Escape, 27, false},
    {Qt::Key_Space, Qt::Key_Space, 32, false},
    {Qt::Key_PageUp, Qt::Key_PageUp, 33, false},
    {Qt::Key_PageDown, Qt::Key_PageDown, 34, false},
    {Qt::Key_End, Qt::Key_End, 35, false},
    {Qt::Key_Home, Qt::Key_Home, 36, false},
    {Qt::Key_Left, Qt::Key_Left, 37, false},
    {Qt::Key_Up, Qt::Key_Up, 38, false},
    {Qt::Key_Right, Qt::Key_Right, 39, false},
    {Qt::Key_Down, Qt::Key_Down, 40, false},
    {Qt::Key_Select, Qt::Key_Select, 41, false},
    {Qt::Key_Printer, Qt::Key_Printer, 42, false},
    {Qt::Key_Execute, Qt::Key_Execute, 43, false},
    {Qt::Key_Print, Qt::Key_Print, 44, false},
    {Qt::Key_Insert, Qt::Key_Insert, 45, false},
    {Qt::Key_Delete, Qt::Key_Delete, 46, false},
    {Qt::Key_Help, Qt::Key_Help, 47, false},
    {Qt::Key_ParenRight, Qt::Key_ParenRight, 48, false},
    {Qt::Key_Exclam, Qt::Key_Exclam, 49, false},
    {Qt::Key_At, Qt::Key_At, 50, false},
    {Qt::Key_NumberSign, Qt::Key_NumberSign, 51, false},
    {Qt::Key_Dollar, Qt::Key_Dollar, 52, false},
    {Qt::Key_Percent, Qt::Key_Percent, 53, false},
    {Qt::Key_AsciiCircum, Qt::Key_AsciiCircum, 54, false},
    {Qt::Key_Ampersand, Qt::Key_Ampersand, 55, false},
    {Qt::Key_Asterisk, Qt::Key_Asterisk, 56, false},
    {Qt::Key_ParenLeft, Qt::Key_ParenLeft, 57, false},
    {Qt::Key_Meta, Qt::Key_Meta, 91, false},
    {Qt::Key_Super_L, Qt::Key_Super_L, 91, false},
    {Qt::Key_Super_R, Qt::Key_Super_R, 92, false},
    {Qt::Key_Menu, Qt::Key_Menu, 93, false},
    {Qt::Key_Sleep, Qt::Key_Sleep, 95, false},
    {Qt::Key_Asterisk, Qt::Key_Asterisk, 106, true},
    {Qt::Key_Plus, Qt::Key_Plus, 107, true},
    {Qt::Key_Minus, Qt::Key_Minus, 109, true},
    {Qt::Key_Period, Qt::Key_Period, 110, true},
    {Qt::Key_Comma, Qt::Key_Comma, 110, true},  // the decimal key where it reads ","
    {Qt::Key_Slash, Qt::Key_Slash, 111, true},
    {Qt::Key_NumLock, Qt::Key_NumLock, 144, false},
    {Qt::Key_ScrollLock, Qt::Key_ScrollLock, 145, false},
    {Qt::Key_Back, Qt::Key_Back, 166, false},
    {Qt::Key_Forward, Qt::Key_Forward, 167, false},
    {Qt::Key_Refresh, Qt::Key_Refresh, 168, false},
    {Qt::Key_Stop, Qt::Key_Stop, 169, false},
    {Qt::Key_Search, Qt::Key_Search, 170, false},
    {Qt::Key_Favorites, Qt::Key_Favorites, 171, false},
    {Qt::Key_HomePage, Qt::Key_HomePage, 172, false},
    {Qt::Key_VolumeMute, Qt::Key_VolumeMute, 173, false},
    {Qt::Key_VolumeDown, Qt::Key_VolumeDown, 174, false},
    {Qt::Key_VolumeUp, Qt::Key_VolumeUp, 175, false},
    {Qt::Key_MediaNext, Qt::Key_MediaNext, 176, false},
    {Qt::Key_MediaPrevious, Qt::Key_MediaPrevious, 177, false},
    {Qt::Key_MediaStop, Qt::Key_MediaStop, 178, false},
    {Qt::Key_MediaPlay, Qt::Key_MediaPlay, 179, false},
    {Qt::Key_MediaTogglePlayPause, Qt::Key_MediaTogglePlayPause, 179, false},
    {Qt::Key_LaunchMail, Qt::Key_LaunchMail, 180, false},
    {Qt::Key_Semicolon, Qt::Key_Semicolon, 186, false},
    {Qt::Key_Colon, Qt::Key_Colon, 186, false},
    {Qt::Key_Equal, Qt::Key_Equal, 187, false},
    {Qt::Key_Plus, Qt::Key_Plus, 187, false},
    {Qt::Key_Comma, Qt::Key_Comma, 188, false},
    {Qt::Key_Less, Qt::Key_Less, 188, false},
    {Qt::Key_Minus, Qt::Key_Minus, 189, false},
    {Qt::Key_Underscore, Qt::Key_Underscore, 189, false},
    {Qt::Key_Period, Qt::Key_Period, 190, false},
    {Qt::Key_Greater, Qt::Key_Greater, 190, false},
    {Qt::Key_Slash, Qt::Key_Slash, 191, false},
    {Qt::Key_Question, Qt::Key_Question, 191, false},
    {Qt::Key_QuoteLeft, Qt::Key_QuoteLeft, 192, false},
    {Qt::Key_AsciiTilde, Qt::Key_AsciiTilde, 192, false},
    {Qt::Key_BracketLeft, Qt::Key_BracketLeft, 219, false},
    {Qt::Key_BraceLeft, Qt::Key_BraceLeft, 219, false},
    {Qt::Key_Backslash, Qt::Key_Backslash, 220, false},
    {Qt::Key_Bar, Qt::Key_Bar, 220, false},
    {Qt::Key_BracketRight, Qt::Key_BracketRight, 221, false},
    {Qt::Key_BraceRight, Qt::Key_BraceRight, 221, false},
    {Qt::Key_Apostrophe, Qt::Key_Apostrophe, 222, false},
    {Qt::Key_QuoteDbl, Qt::Key_QuoteDbl, 222, false},
};

// Names of the keys whose Qt name is not the one on the key.
struct NamedKey {
    int code;
    // KeyName reads this as Latin-1, so characters outside that set cannot be used.
    const char* name;
};

// One entry serves all Qt keys of its number: 13 reads "Enter" for both Qt::Key_Return and
// Qt::Key_Enter. Each number stands here once, so the order is free.
constexpr NamedKey kNames[] = {
    {8, "Backspace"},  {9, "Tab"},       {12, "Clear"},     {13, "Enter"},    {16, "Shift"},    {17, "Ctrl"},
    {18, "Alt"},       {19, "Pause"},    {20, "Caps Lock"}, {27, "Esc"},      {32, "Space"},    {33, "Page Up"},
    {34, "Page Down"}, {35, "End"},      {36, "Home"},      {37, "Left"},     {38, "Up"},       {39, "Right"},
    {40, "Down"},      {45, "Insert"},   {46, "Delete"},    {91, "Super"},    {92, "Right Super"}, {93, "Menu"},
    {106, "Num *"},    {107, "Num +"},   {109, "Num -"},    {110, "Num ."},   {111, "Num /"},   {144, "Num Lock"},
    {145, "Scroll Lock"}, {186, ";"},    {187, "="},        {188, ","},       {189, "-"},       {190, "."},
    {191, "/"},        {192, "`"},       {219, "["},        {220, "\\"},     {221, "]"},       {222, "'"},
};

}  // namespace

// Takes any int: -1 or 7 falls through every step and reads "Key -1" or "Key 7". Letters and
// digits are their own character codes, so 88 gives "X".
QString KeyName(int code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return QString(QChar(code));
    // 100 gives "Num 4", which keeps it apart from 52, the "4" of the main block.
    if (code >= 96 && code <= 105) return QStringLiteral("Num %1").arg(code - 96);
    // F1 is 112, so 111 is taken off: 116 gives "F5".
    if (code >= 112 && code <= 135) return QStringLiteral("F%1").arg(code - 111);
    // This comes before the key table, which has rows for many of these numbers and would answer
    // with Qt's own text. The keypad signs 106 to 111 listed here depend on it: the loop below
    // passes over keypad rows, so without an entry 106 would read "Key 106".
    for (const NamedKey& key : kNames)
        if (key.code == code) return QString::fromLatin1(key.name);
    // Media and other keys: Qt's own name for the first Qt key with that number.
    for (const KeyRange& range : kKeys)
        if (!range.keypad && code >= range.code && code <= range.code + (range.last - range.first))
            return QKeySequence(range.first + (code - range.code)).toString(QKeySequence::NativeText);
    return QStringLiteral("Key %1").arg(code);
}

// A row whose keypad flag equals the event's ends the search. An ordinary row met by a keypad key
// is only remembered, since a keypad row may still follow: keypad 4 passes the digit row with 52
// in hand, then returns 96 + 4 = 100 from the next row.
int VirtualKeyCode(const QKeyEvent& event) {
    int key = event.key();
    // Qt gives the 4 of the keypad and the 4 of the main block the same key value; only this
    // modifier tells them apart.
    bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    int mainKeyCode = -1;
    for (const KeyRange& range : kKeys) {
        if (key < range.first || key > range.last) continue;
        int code = range.code + (key - range.first);
        if (range.keypad == keypad) return code;
        // Keypad rows are not remembered for a main key: its "+" passes the row with 107 and goes
        // on to the one with 187.
        if (!range.keypad) mainKeyCode = code;
    }
    // Reached by a keypad key that has only an ordinary row, such as Enter with 13, and by a key
    // in no row, which gives -1.
    return mainKeyCode;
}

}  // namespace tp
