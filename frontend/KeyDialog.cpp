/*
 * Lets the player change key numbers on a copy and writes them back only on acceptance. Controls,
 * copied numbers and buttons are three lists with one shared index, joypad 1 first, then joypad 2,
 * then the time keys. Clicking a button makes its index the waiting one; that button then catches
 * the next key press in its event handler, has it turned into a number and hands it to the dialog,
 * which swaps out duplicates and ends the wait. At most one button waits at a time, and -1 means
 * none does.
 */
#include "frontend/KeyDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "frontend/Artwork.h"
#include "frontend/Joystick.h"
#include "frontend/KeyCodes.h"
#include "frontend/Layout.h"

namespace tp {

namespace {

constexpr const char* kButtonCaptions[kJoypadButtons] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
// These go into object names such as "p1A", apart from the captions, so a caption can change
// without renaming a widget. Both arrays are indexed by button number.
constexpr const char* kButtonNames[kJoypadButtons] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
const QString kChooseHint = QStringLiteral("Click a button, then press its key.");

// A transparent place over the drawing; a click chooses joypad 1's button.
class HotSpot : public QWidget {
public:
    HotSpot(QWidget* parent, QPushButton* target) : QWidget(parent), target_(target) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        // Focus moves first, so a button that was waiting loses it and ends its own wait before
        // click() starts the new one.
        target_->setFocus(Qt::MouseFocusReason);
        target_->click();
    }

private:
    QPushButton* target_;
};

}  // namespace

// A button that shows its key's name and, once chosen, takes the next key
// pressed: every key, Tab and Enter too, and none of them a shortcut of the
// main window; Esc keeps the key it had.
class KeyButton : public QPushButton {
public:
    KeyButton(KeyDialog* dialog, int control) : QPushButton(dialog), dialog_(dialog), control_(control) {
        // In a QDialog a focused auto-default button would take Enter for itself; without this,
        // Enter would choose a key button instead of pressing OK.
        setAutoDefault(false);
        setMinimumWidth(96);
        // For Space, clicked comes on release, so the Space that chose the button is not itself
        // taken as the new key.
        connect(this, &QPushButton::clicked, this, [this] { dialog_->Choose(control_); });
    }

protected:
    // Keys are caught here and not in keyPressEvent, because QWidget::event uses Tab and Backtab
    // to move the focus before that handler would see them.
    bool event(QEvent* event) override {
        const bool waiting = dialog_->capturing_ == control_;
        // Accepting the override makes Qt deliver the key as an ordinary press instead of running
        // a shortcut that uses it.
        if (waiting && event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (waiting && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Repeats of a key held since before the choice are swallowed but not taken.
            if (!key->isAutoRepeat()) {
                if (key->key() == Qt::Key_Escape) dialog_->StopCapture(kChooseHint);
                else dialog_->TakeKey(VirtualKeyCode(*key));
            }
            return true;
        }
        // After a refused key, such as a digit, the button still waits, and the release stops here
        // too.
        if (waiting && event->type() == QEvent::KeyRelease) return true;
        if (waiting && event->type() == QEvent::FocusOut) dialog_->StopCapture(kChooseHint);
        return QPushButton::event(event);
    }

private:
    KeyDialog* dialog_;
    int control_;
};

KeyDialog::KeyDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Tinplate Keys "));
    // This order fixes the index: player * kJoypadButtons + button, with the time keys after both
    // players. Each control keeps the address of the live key, so that key must outlive the
    // dialog.
    for (int player = 0; player < 2; ++player)
        for (int button = 0; button < kJoypadButtons; ++button)
            controls_.push_back({nullptr, QString::fromLatin1(kButtonCaptions[button]), &PlayerKey(player, button)});
    controls_.push_back({"fastForward", QStringLiteral("Fast forward (hold)"), &fastForwardKey});
    controls_.push_back({"rewind", QStringLiteral("Rewind (hold)"), &rewindKey});
    chosen_.resize(controls_.size());

    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("joypadPicture"));
    picture->setPixmap(DrawJoypadPicture());
    // The hot spots are children of the picture, placed in pixels from its corner, so it must not
    // stretch.
    picture->setFixedSize(picture->pixmap().size());
    layout->addWidget(picture, 0, Qt::AlignHCenter);

    auto* players = new QHBoxLayout;
    for (int player = 0; player < 2; ++player) {
        auto* frame = new QGroupBox(QStringLiteral("Keys for Joypad %1:").arg(player + 1), this);
        frame->setObjectName(QStringLiteral("keysFrame%1").arg(player + 1));
        auto* grid = new QGridLayout(frame);
        for (int button = 0; button < kJoypadButtons; ++button) {
            const int control = player * kJoypadButtons + button;
            auto* key = new KeyButton(this, control);
            key->setObjectName(QStringLiteral("p%1%2").arg(player + 1).arg(kButtonNames[button]));
            auto* label = new QLabel(controls_[control].caption + QStringLiteral(":"), frame);
            label->setBuddy(key);
            grid->addWidget(label, button, 0);
            grid->addWidget(key, button, 1);
            // Buttons are added in the order of controls_, so that one index serves both lists.
            buttons_.push_back(key);
        }
        players->addWidget(frame);
    }
    layout->addLayout(players);

    auto* time = new QGroupBox(QStringLiteral("Time:"), this);
    time->setObjectName(QStringLiteral("timeFrame"));
    auto* timeGrid = new QGridLayout(time);
    for (int control = 2 * kJoypadButtons; control < static_cast<int>(controls_.size()); ++control) {
        auto* key = new KeyButton(this, control);
        key->setObjectName(QString::fromLatin1(controls_[control].name));
        // Each time key uses two columns, caption then button: the first gets 0 and 1, the second
        // 2 and 3.
        const int column = (control - 2 * kJoypadButtons) * 2;
        timeGrid->addWidget(new QLabel(controls_[control].caption + QStringLiteral(":"), time), 0, column);
        timeGrid->addWidget(key, 0, column + 1);
        buttons_.push_back(key);
    }
    layout->addWidget(time);

    hint_ = new QLabel(kChooseHint, this);
    hint_->setObjectName(QStringLiteral("hint"));
    hint_->setWordWrap(true);
    // Room for two lines is kept, so a hint that wraps does not change the height of the dialog,
    // which follows its layout.
    hint_->setMinimumHeight(2 * hint_->fontMetrics().lineSpacing());
    layout->addWidget(hint_);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setText(QStringLiteral("&OK"));
    ok->setDefault(true);
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The drawing's buttons choose joypad 1's; their places on the drawing
    // as the earlier dialog had them, which drew it 3 pixels further left.
    struct Spot {
        const char* name;
        int button;
        QRect place;
    };
    // The A spot is 3765 / 15 = 251 and 1215 / 15 = 81, sized 22 by 17 pixels, and lands at x =
    // 254 after the shift. The button number serves directly as index, since joypad 1 comes first.
    for (const Spot& spot : {Spot{"aSpot", kButtonA, PxRect(3765, 1215, 330, 255)},
                             Spot{"bSpot", kButtonB, PxRect(3180, 1215, 330, 255)},
                             Spot{"selectSpot", kButtonSelect, PxRect(1500, 1320, 450, 135)},
                             Spot{"startSpot", kButtonStart, PxRect(2205, 1305, 450, 135)}}) {
        auto* hotSpot = new HotSpot(picture, buttons_[spot.button]);
        hotSpot->setObjectName(QString::fromLatin1(spot.name));
        hotSpot->setGeometry(spot.place.translated(3, 0));
    }
    // Comes last, because it writes to the buttons and the hint and fills chosen_, which must all
    // exist.
    LoadKeys();
}

KeyDialog::~KeyDialog() {
    // The key buttons ask the dialog about every event, the focus leaving
    // them as the dialog hides included: they go while it is whole.
    hide();
    capturing_ = -1;
    // A deleted child leaves its parent's list, so the base destructor does not delete it again.
    for (QPushButton* button : buttons_) delete button;
    buttons_.clear();
}

QPushButton* KeyDialog::Capturing() const { return capturing_ < 0 ? nullptr : buttons_[capturing_]; }

void KeyDialog::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, such as a return from being minimized, and
    // must not throw away choices not yet accepted.
    if (!event->spontaneous()) LoadKeys();
    QDialog::showEvent(event);
}

void KeyDialog::LoadKeys() {
    // The wait ends first; otherwise ShowKey would leave the prompt on the waiting button instead
    // of its key.
    StopCapture(kChooseHint);
    for (std::size_t control = 0; control < controls_.size(); ++control) {
        chosen_[control] = *controls_[control].key;
        ShowKey(static_cast<int>(control));
    }
}

void KeyDialog::ShowKey(int control) {
    buttons_[control]->setText(capturing_ == control ? QStringLiteral("Press a key...") : KeyName(chosen_[control]));
}

namespace {
// With eight buttons a player, index 9 gives 9 / 8 + 1 = 2, so "Joypad 2 B"; the time keys have no
// player and show their caption alone.
QString ControlTitle(const KeyDialog::Control& control, int index) {
    if (index >= 2 * kJoypadButtons) return control.caption;
    return QStringLiteral("Joypad %1 %2").arg(index / kJoypadButtons + 1).arg(control.caption);
}
}  // namespace

void KeyDialog::Choose(int control) {
    const int was = capturing_;
    // Set before the focus moves: the button that waited until now then no longer counts as
    // waiting when its FocusOut arrives, and does not cancel the new wait.
    capturing_ = control;
    if (was >= 0) ShowKey(was);
    ShowKey(control);
    buttons_[control]->setFocus(Qt::OtherFocusReason);
    hint_->setText(QStringLiteral("Press the key for %1 (Esc keeps %2).")
                       .arg(ControlTitle(controls_[control], control), KeyName(chosen_[control])));
}

// On false the wait goes on, so another key can be pressed at once. A main-block "!" is refused
// like 1, both being 49, while keypad digits, from 96 on, pass.
bool KeyDialog::TakeKey(int code) {
    if (capturing_ < 0 || code < 0) return false;
    // The digits choose the save slot and never reach the joypad.
    if (code >= '0' && code <= '9') {
        hint_->setText(QStringLiteral("0-9 choose the save slot; press another key (Esc keeps %1).")
                           .arg(KeyName(chosen_[capturing_])));
        return false;
    }
    const int control = capturing_;
    QString note;
    // A key does one thing: the control that had it takes this one's old key.
    for (std::size_t other = 0; other < controls_.size(); ++other) {
        if (static_cast<int>(other) == control || chosen_[other] != code) continue;
        // With 88 on A and 90 on B, pressing 88 for B gives A the 90. The old number is read here,
        // so chosen_[control] may change only after the loop.
        chosen_[other] = chosen_[control];
        ShowKey(static_cast<int>(other));
        note = QStringLiteral(" %1 now has %2.")
                   .arg(ControlTitle(controls_[other], static_cast<int>(other)), KeyName(chosen_[other]));
    }
    chosen_[control] = code;
    StopCapture(QStringLiteral("%1 is %2.").arg(ControlTitle(controls_[control], control), KeyName(code)) + note);
    return true;
}

void KeyDialog::StopCapture(const QString& hint) {
    const int was = capturing_;
    // Cleared before ShowKey, which would otherwise write the prompt again. An empty hint leaves
    // the text as it is.
    capturing_ = -1;
    if (was >= 0) ShowKey(was);
    if (!hint.isEmpty()) hint_->setText(hint);
}

void KeyDialog::accept() {
    StopCapture();
    // The live keys are written only here; a cancelled dialog leaves them alone, and its copies
    // are replaced at the next showing.
    for (std::size_t control = 0; control < controls_.size(); ++control) *controls_[control].key = chosen_[control];
    QDialog::accept();
}

}  // namespace tp
