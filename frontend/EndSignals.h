// The termination signals a desktop sends as it logs out (SIGTERM, SIGHUP)
// and Ctrl+C in a terminal (SIGINT) end the program the normal way: the
// window closes from the event loop, so the game's battery save, the
// settings and every open file are written as at Exit.
#pragma once

class QWidget;

namespace tp {

void CloseOnEndSignals(QWidget* window);
// The signals' own actions again (tests).
void StopClosingOnEndSignals();

}  // namespace tp
