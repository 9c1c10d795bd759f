// Qt key events as the virtual-key numbers that the program's settings and
// key table use: letters 65-90, digits 48-57, arrows 37-40, Esc 27, space 32,
// Enter 13, Shift 16, Ctrl 17, Alt 18, F1-F24 112-135, keypad digits 96-105.
#pragma once

#include <QString>

class QKeyEvent;

namespace tp {

// 0..255, or -1 for a key that has no number.
int VirtualKeyCode(const QKeyEvent& event);

// What a player calls the key of that number: "X", "Left", "Enter", "F5",
// "Num 4"; a number without a key reads "Key 7".
QString KeyName(int code);

}  // namespace tp
