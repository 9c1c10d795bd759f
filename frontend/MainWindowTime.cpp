// Time keys: fast-forward while its key is held (or while its item is
// checked), rewind while its key is held, one step back per frame shown.
#include "frontend/Joystick.h"
#include "frontend/KeyCodes.h"
#include "frontend/MainWindow.h"
#include "machine/Machine.h"

namespace tp {

void MainWindow::ShowTimeKeys() {
    menus_->SetCaption(MenuId::FastForward, "Fast &Forward (hold " + KeyName(fastForwardKey) + ")");
    menus_->SetCaption(MenuId::Rewind, "Re&wind 1 s (hold " + KeyName(rewindKey) + ")");
}

// True means the key is used up: KeyDown then skips its direction handling. Should both time keys
// share one code, fast-forward takes it.
bool MainWindow::TimeKey(int code, bool down) {
    if (code == fastForwardKey) {
        SetFastForwarding(down);
        return true;
    }
    if (code == rewindKey) {
        SetRewinding(down);
        return true;
    }
    return false;
}

void MainWindow::SetFastForwarding(bool on) {
    // Set before the early return, so the item follows the request even when the speed already
    // matches.
    menus_->SetChecked(MenuId::FastForward, on);
    if (on == machine_.speed.fastForward) return;
    emulator_.SetFastForward(on);
    ScheduleFrame();
}

void MainWindow::SetRewinding(bool on) {
    // A repeated call, such as the release sent when the window loses focus, must not show a
    // message again.
    if (on == rewinding_) return;
    rewinding_ = on;
    rewindReachedEnd_ = false;
    if (on) {
        emulator_.Silence();
        if (machine_.frameLoop.running) ShowStatusText("Rewinding...");
    } else if (machine_.frameLoop.running) {
        ShowStatusText(QStringLiteral("Rewound; %1 s further back kept").arg(emulator_.RewindSeconds(), 0, 'f', 1));
    }
    ScheduleFrame();
}

// A single jump; rewinding_ stays as it was, so no key release is needed to end it.
void MainWindow::RewindCommand() {
    if (!machine_.frameLoop.running) return;
    const double back = emulator_.StepBackFor(1.0);
    ShowStatusText(back > 0 ? QStringLiteral("Rewound %1 s").arg(back, 0, 'f', 1)
                            : QStringLiteral("Nothing further back to rewind"));
}

void MainWindow::RunFrameOrStepBack() {
    if (!rewinding_) {
        emulator_.RunFrame();
        return;
    }
    // Takes the place of running a frame. At the end of the history the notice shows once, as the
    // flag stays set until SetRewinding changes state.
    if (emulator_.StepBack()) return;
    if (!rewindReachedEnd_) ShowStatusText("Rewind: nothing further back");
    rewindReachedEnd_ = true;
}

}  // namespace tp
