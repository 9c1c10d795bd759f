// Time keys: fast-forward while its key is held (or while its item is
// checked), rewind while its key is held, one step back per frame shown.
#include "frontend/Joystick.h"
#include "frontend/KeyCodes.h"
#include "frontend/MainWindow.h"
#include "machine/FrameLoop.h"
#include "machine/Machine.h"
#include "machine/Rewind.h"
#include "sound/ApuToMidi.h"

namespace tp {

namespace {
// A click on "Rewind" goes this many steps back: one second.
constexpr int kRewindClickSteps = 60 / kRewindInterval;
}  // namespace

void MainWindow::ShowTimeKeys() {
    menus_->SetCaption(MenuId::FastForward, "Fast &Forward (hold " + KeyName(fastForwardKey) + ")");
    menus_->SetCaption(MenuId::Rewind, "Re&wind 1 s (hold " + KeyName(rewindKey) + ")");
}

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
    Machine& m = *machine_;
    menus_->SetChecked(MenuId::FastForward, on);
    if (on == m.speed.fastForward) return;
    SetFastForward(m, on);
    // Music at four times its pace and more is noise: it is quiet until the
    // game is back at its speed.
    if (on) {
        soundBeforeFastForward_ = m.sound.soundOn;
        m.sound.soundOn = 0;
        SilenceAll(m.sound);
    } else {
        m.sound.soundOn = soundBeforeFastForward_;
    }
    ScheduleFrame();
}

void MainWindow::SetRewinding(bool on) {
    if (on == rewinding_) return;
    rewinding_ = on;
    rewindReachedEnd_ = false;
    if (on) {
        SilenceAll(machine_->sound);
        if (machine_->frameLoop.running) ShowStatusText("Rewinding...");
    } else if (machine_->frameLoop.running) {
        ShowStatusText(QStringLiteral("Rewound; %1 s further back kept").arg(RewindSeconds(*machine_), 0, 'f', 1));
    }
    ScheduleFrame();
}

void MainWindow::RewindCommand() {
    Machine& m = *machine_;
    if (!m.frameLoop.running) return;
    int steps = 0;
    while (steps < kRewindClickSteps && RewindStep(m)) ++steps;
    ShowStatusText(steps ? QStringLiteral("Rewound %1 s").arg(steps * kRewindInterval / 60.0, 0, 'f', 1)
                         : QStringLiteral("Nothing further back to rewind"));
}

void MainWindow::RunFrameOrStepBack() {
    Machine& m = *machine_;
    if (!rewinding_) {
        RunFrame(m);
        return;
    }
    if (RewindStep(m)) return;
    if (!rewindReachedEnd_) ShowStatusText("Rewind: nothing further back");
    rewindReachedEnd_ = true;
}

}  // namespace tp
