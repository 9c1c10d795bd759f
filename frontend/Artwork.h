// The program's pictures, drawn by the program itself.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tp {

// The splash window's background, 433 x 134; its bottom middle stays quiet
// for the "Loading..." label.
QPixmap DrawSplashPicture();
// The joypad of the key dialog, 320 x 120. Shown 3 pixels to the left of the
// dialog's edge; its A, B, Select and Start buttons lie under the dialog's
// hot spots.
QPixmap DrawJoypadPicture();
// The window icon in the usual sizes, the same design as tinplate.svg.
QIcon ProgramIcon();

}  // namespace tp
