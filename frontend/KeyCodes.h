// Qt key events as the virtual-key numbers that the program's settings and
// key table use: letters 65-90, digits 48-57, arrows 37-40, Esc 27, space 32,
// Enter 13, Shift 16, Ctrl 17, Alt 18, F1-F24 112-135, keypad digits 96-105.
#pragma once

class QKeyEvent;

namespace tp {

// 0..255, or -1 for a key that has no number.
int VirtualKeyCode(const QKeyEvent& event);

}  // namespace tp
