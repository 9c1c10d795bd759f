// Joypad 1 from the keyboard and the joystick, the key dialog and the
// source switch. Key events of the main window are seen here before any of
// its controls.
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <vector>

#include "frontend/KeyCodes.h"
#include "frontend/Settings.h"
#include "frontend/KeyDialog.h"
#include "frontend/MainWindow.h"
#include "frontend/Joystick.h"
#include "machine/Machine.h"

namespace tp {

namespace {

constexpr uint8_t kDown = 0x41;
constexpr uint8_t kUp = 0x40;
constexpr int kEscape = 27;

// A key event travels from the window to the focused control and on to its
// parents, passing the filter each time; it is handled once.
struct SeenKey {
    const QEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    int key = 0;
    quint64 timestamp = 0;

    bool Same(const QKeyEvent* other) const {
        return other == event && other->type() == type && other->key() == key && other->timestamp() == timestamp;
    }
} lastKey;

bool NumericallyZero(const QString& text) {
    bool number = false;
    return text.trimmed().toDouble(&number) == 0 && number;
}

}  // namespace

void MainWindow::UseGamepadSetting(const QString& gamepad) {
    gamepadSetting = gamepad.toStdString();
    // Any value but 0 selects the keyboard; the item shows only a stored 0.
    menus_->SetChecked(MenuId::UseGamepad, NumericallyZero(gamepad));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowDeactivate && watched == this) {
        // A key let go in another window would stay held for the game, and
        // so would a time key.
        const bool fastForwardHeld = keyState[fastForwardKey & 0xFF] == kDown;
        for (uint8_t& state : keyState)
            if (state == kDown) state = kUp;
        SetRewinding(false);
        if (fastForwardHeld) SetFastForwarding(false);
        ActivationChanged(false);
        return false;
    }
    if (type == QEvent::WindowActivate && watched == this) {
        ActivationChanged(true);
        return false;
    }
    if (type == QEvent::MouseMove && fullScreen_) {
        // The pointer shows while it moves, and goes once it is still.
        unsetCursor();
        hidePointer_.start();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = widget ? widget->window() == this : watched == windowHandle();
    auto* key = static_cast<QKeyEvent*>(event);
    if (!ours || lastKey.Same(key)) return false;
    lastKey = {key, type, key->key(), key->timestamp()};
    // A held key repeats; the game sees one press.
    if (key->isAutoRepeat()) return false;
    const int code = VirtualKeyCode(*key);
    if (code < 0) return false;
    if (type == QEvent::KeyPress) KeyDown(code);
    else KeyUp(code);
    return false;
}

void MainWindow::KeyDown(int code) {
    if (code >= '0' && code <= '9') {
        SelectSaveSlot(code - '0');
        return;
    }
    if (TimeKey(code, true)) {
        keyState[code] = kDown;
        return;
    }
    // A direction releases its opposite, for either joypad.
    static constexpr int kOpposite[][2] = {{kButtonUp, kButtonDown}, {kButtonDown, kButtonUp},
                                           {kButtonLeft, kButtonRight}, {kButtonRight, kButtonLeft}};
    for (int player = 0; player < 2; ++player)
        for (const auto& [direction, opposite] : kOpposite)
            if (PlayerKey(player, direction) == code) {
                const int32_t other = PlayerKey(player, opposite);
                if (other >= 0 && other < 256 && other != code) keyState[other] = kUp;
            }
    keyState[code] = kDown;
    if (code == kEscape && fullScreen_) SetFullScreen(false);
    else if (menuBarHidden == -1 && keyState[kEscape] == kDown) RestoreGui();
}

void MainWindow::KeyUp(int code) {
    keyState[code] = kUp;
    TimeKey(code, false);
}

void MainWindow::PauseWhenInactiveCommand() {
    const bool on = !menus_->Checked(MenuId::PauseWhenInactive);
    menus_->SetChecked(MenuId::PauseWhenInactive, on);
    settings_.StoreSwitch(Setting::PauseWhenInactive, on);
    if (!on && pausedWhileInactive_) ActivationChanged(true);
}

void MainWindow::ActivationChanged(bool active) {
    const Machine& m = machine_;
    if (!active) {
        // A pause the player chose stays the player's; a dialog of the
        // window (the key dialog pauses by itself) is not another program.
        if (!menus_->Checked(MenuId::PauseWhenInactive) || !m.frameLoop.running || m.frameLoop.paused) return;
        if (QApplication::activeWindow() && QApplication::activeWindow() != this) return;
        emulator_.Silence();
        SetPaused(true);
        pausedWhileInactive_ = true;
        ShowStatusText("Paused while Tinplate is in the background");
        return;
    }
    if (!pausedWhileInactive_) return;
    pausedWhileInactive_ = false;
    if (m.frameLoop.paused) {
        SetPaused(false);
        ShowStatusText("Resumed");
        ScheduleFrame();
    }
}

void MainWindow::PollJoystick(bool findNewPads) {
    const bool had[2] = {joystickConnected, secondJoystickConnected};
    const std::string names[2] = {JoystickName(0), JoystickName(1)};
    CheckJoystick(findNewPads);
    // A pad plugged in or pulled out says so.
    const bool has[2] = {joystickConnected, secondJoystickConnected};
    for (int pad = 0; pad < 2; ++pad) {
        if (has[pad] == had[pad]) continue;
        const QString name = QString::fromStdString(has[pad] ? JoystickName(pad) : names[pad]);
        ShowStatusText(QStringLiteral("Joypad %1: %2 %3").arg(pad + 1).arg(name, has[pad] ? "plugged in" : "pulled out"));
    }
}

void MainWindow::UseGamepadCommand() {
    const bool joystick = !menus_->Checked(MenuId::UseGamepad);
    menus_->SetChecked(MenuId::UseGamepad, joystick);
    gamepadSetting.assign(1, joystick ? '0' : '1');
}

void MainWindow::ControlsCommand() {
    // One key dialog at a time; a closed one is made afresh, so its boxes
    // show the keys as they are now.
    if (keysDialog_ && !keysDialog_->isVisible()) delete keysDialog_;
    if (!keysDialog_) {
        auto* dialog = new KeyDialog(this);
        connect(dialog, &QDialog::finished, this, [this] {
            ShowTimeKeys();
            SetPaused(false);
            ScheduleFrame();
        });
        keysDialog_ = dialog;
    }
    emulator_.Silence();
    SetPaused(true);
    keysDialog_->show();
    keysDialog_->raise();
    keysDialog_->activateWindow();
}

}  // namespace tp
