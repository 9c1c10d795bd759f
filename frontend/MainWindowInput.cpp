// Joypad 1 from the keyboard and the joystick, the key dialog and the
// source switch. Key events of the main window are seen here before any of
// its controls.
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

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
        // A key let go in another window would stay held for the game.
        for (uint8_t& state : keyState)
            if (state == kDown) state = kUp;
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
    // A direction releases its opposite: Left 37, Up 38, Right 39, Down 40.
    static constexpr int kOpposite[] = {39, 40, 37, 38};
    if (code >= 37 && code <= 40) keyState[kOpposite[code - 37]] = kUp;
    keyState[code] = kDown;
    if (menuBarHidden == -1 && keyState[kEscape] == kDown) RestoreGui();
}

void MainWindow::KeyUp(int code) { keyState[code] = kUp; }

void MainWindow::PollJoystick() { CheckJoystick(); }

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
        connect(dialog, &KeyDialog::keysStored, this, [this] { SetPaused(false); });
        keysDialog_ = dialog;
    }
    emulator_.Silence();
    SetPaused(true);
    keysDialog_->show();
    keysDialog_->raise();
    keysDialog_->activateWindow();
}

}  // namespace tp
