#include "frontend/KeyDialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "frontend/Artwork.h"
#include "frontend/Layout.h"
#include "frontend/KeyCodes.h"
#include "frontend/Joystick.h"

namespace tp {

namespace {

// A box that shows the code of the key pressed in it and takes no text:
// not typed, not pasted, not dropped. Esc still closes the dialog and Tab
// still moves on.
class KeyCodeBox : public QLineEdit {
public:
    explicit KeyCodeBox(QWidget* parent) : QLineEdit(parent) {
        setReadOnly(true);
        setContextMenuPolicy(Qt::NoContextMenu);
        setAcceptDrops(false);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

protected:
    bool event(QEvent* event) override {
        // Keys meant for the box are not menu shortcuts of another window.
        if (event->type() == QEvent::ShortcutOverride && TakesKey(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (!TakesKey(*event)) {
            event->ignore();
            return;
        }
        int code = VirtualKeyCode(*event);
        if (code >= 0) setText(QString::number(code));
        event->accept();
    }

    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }

private:
    static bool TakesKey(const QKeyEvent& event) {
        int key = event.key();
        return key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
};

// A transparent place over the drawing; a click on it moves the focus.
class HotSpot : public QWidget {
public:
    HotSpot(QWidget* parent, QWidget* target) : QWidget(parent), target_(target) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent*) override { target_->setFocus(Qt::MouseFocusReason); }

private:
    QWidget* target_;
};

}  // namespace

KeyDialog::KeyDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Tinplate Keys "));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    move(PxAt(4050, 2040));
    setFixedSize(PxRect(0, 0, 4755, 3510).size());

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("joypadPicture"));
    picture->setPixmap(DrawJoypadPicture());
    picture->setGeometry(-3, 0, 320, 120);  // -45 twips

    auto* frame = new QGroupBox(QStringLiteral("Keys for Joypad 1:"), this);
    frame->setObjectName(QStringLiteral("keysFrame"));
    frame->setGeometry(PxRect(15, 1800, 4680, 1245));

    struct Caption {
        const char* text;
        int x, y;
    };
    for (const Caption& caption : {Caption{"Start - ", 225, 480}, Caption{"Select - ", 105, 765},
                                   Caption{"B - ", 1485, 480}, Caption{"A - ", 1485, 765},
                                   Caption{"D-pad - ", 2640, 600}}) {
        auto* label = new QLabel(QString::fromLatin1(caption.text), frame);
        label->adjustSize();
        label->move(PxAt(caption.x, caption.y));
    }

    struct Box {
        QLineEdit** box;
        const char* name;
        int x, y;
    };
    for (const Box& place : {Box{&txtStart_, "startKeyBox", 765, 435}, Box{&txtSelect_, "selectKeyBox", 765, 750},
                             Box{&txtB_, "bKeyBox", 1845, 435}, Box{&txtA_, "aKeyBox", 1845, 750}}) {
        *place.box = new KeyCodeBox(frame);
        (*place.box)->setObjectName(QString::fromLatin1(place.name));
        (*place.box)->setGeometry(PxRect(place.x, place.y, 435, 285));
    }
    auto* dpad = new QLineEdit(QStringLiteral("Arrow Keys"), frame);
    dpad->setObjectName(QStringLiteral("dpadBox"));
    dpad->setGeometry(PxRect(3240, 555, 975, 285));
    dpad->setEnabled(false);

    struct Spot {
        const char* name;
        QLineEdit* target;
        QRect place;
    };
    for (const Spot& spot : {Spot{"aSpot", txtA_, PxRect(3765, 1215, 330, 255)},
                             Spot{"bSpot", txtB_, PxRect(3180, 1215, 330, 255)},
                             Spot{"selectSpot", txtSelect_, PxRect(1500, 1320, 450, 135)},
                             Spot{"startSpot", txtStart_, PxRect(2205, 1305, 450, 135)}}) {
        auto* hotSpot = new HotSpot(this, spot.target);
        hotSpot->setObjectName(QString::fromLatin1(spot.name));
        hotSpot->setGeometry(spot.place);
    }

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(PxRect(120, 3120, 885, 345));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(txtStart_, txtSelect_);
    setTabOrder(txtSelect_, txtB_);
    setTabOrder(txtB_, txtA_);
    setTabOrder(txtA_, ok);
    LoadKeys();
}

void KeyDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) LoadKeys();
    QDialog::showEvent(event);
}

void KeyDialog::done(int result) {
    // Closing runs through here twice when something closes the window
    // while it closes (QDialog's close event rejects once more); the keys
    // are stored and announced once, with the dialog already hidden.
    if (closing_) {
        QDialog::done(result);
        return;
    }
    closing_ = true;
    StoreKeys();
    QDialog::done(result);
    closing_ = false;
    emit keysStored();
}

void KeyDialog::LoadKeys() {
    txtA_->setText(QString::number(keyA));
    txtB_->setText(QString::number(keyB));
    txtStart_->setText(QString::number(keyStart));
    txtSelect_->setText(QString::number(keySelect));
}

void KeyDialog::StoreKeys() {
    // The boxes hold nothing but numbers; keep a key whose box was empty.
    auto take = [](const QLineEdit* box, int32_t& key) {
        bool number = false;
        int value = box->text().toInt(&number);
        if (number) key = value;
    };
    take(txtSelect_, keySelect);
    take(txtStart_, keyStart);
    take(txtA_, keyA);
    take(txtB_, keyB);
}

}  // namespace tp
