/*
 * Shows the About box, at most one at a time. Open brings an existing box to the front, or else
 * builds one, shows it, centres it and gives the focus to the OK button. The box deletes itself
 * when closed, and the shared openWindow pointer then turns null, which is how the next Open knows
 * to build a new one.
 */
#include "frontend/frmAbout.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "frontend/Artwork.h"
#include "frontend/Twips.h"

namespace tp {

namespace {

// A QPointer clears itself when the dialog is destroyed, whether by closing or along with its
// parent, so nothing here has to reset it.
QPointer<frmAbout> openWindow;

}  // namespace

// Each entry becomes one line of the text, an empty string a blank one. Two literals side by side
// without a comma form a single entry.
QStringList frmAbout::AboutLines() {
    return {
        QStringLiteral("Tinplate v1.4"),
        QString(),
        QStringLiteral("Tinplate written by its author, 2002."),
        QString(),
        QStringLiteral("Tinplate (c) 2002. All rights reserved."),
        QStringLiteral("Tinplate Homepage"),
        QString(),
        QStringLiteral("An emulator of the Nintendo Entertainment System (NES)."),
        QStringLiteral("Thanks to the author of Ironwood for the 6502 CPU core."),
        QStringLiteral("And thanks for Ironwood."),
        QStringLiteral("Tinplate is based almost entirely upon Ironwood."),
        QStringLiteral("(The Ironwood code is used here with the permission of its author.)"),
        QString(),
        QStringLiteral("Piracy of Nintendo ROMs is bad, and i do not condone it."),
        QStringLiteral("(See below for additional thank's)"),
        QString(),
        QStringLiteral("Ironwood info:"),
        QString(),
        QStringLiteral("Ironwood written by its author, 2000-2001."),
        QStringLiteral("Optimisation, sprites and scrolling in Ironwood by a fellow programmer, 2000."),
        QStringLiteral("Ironwood (c) 1996-2001. All rights reserved."),
        QStringLiteral("Ironwood on the web: http://ironwood.example.org/"),
        QString(),
        QStringLiteral("To anyone who copies this code: give credit where it is due. "
                       "Thanks to the friend who pointed out the places where others did not."),
        QStringLiteral("To all the fans of Ironwood, this release is for you! Enjoy it and expect something new soon!"),
        QString(),
        QStringLiteral("Some of the mapper code comes from two other emulators."),
        QStringLiteral("Thanks to two fellow developers for the hardware information."),
        QStringLiteral("The open-file dialog code came from a contributor."),
        QStringLiteral("Ideas for the line-based rendering came from a fellow developer."),
        QStringLiteral("Ideas for the palette code came from a fellow developer."),
        QStringLiteral("I do not advocate the piracy of Nintendo ROMs."),
        QString(),
        QStringLiteral("Ironwood (c) 1996-2001. All rights reserved."),
    };
}

// CustomizeWindowHint switches off the default title bar parts, so the title and the close button
// have to be asked for by name.
frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Closing deletes the object, so it must be created with new, as Open does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ") + QStringLiteral("Tinplate v1.4"));
    setWindowIcon(ProgramIcon());
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    // 5055 / 15 by 4290 / 15 gives 337 by 286 pixels.
    setFixedSize(Twips(0, 0, 5055, 4290).size());

    txtAbout_ = new QPlainTextEdit(this);
    txtAbout_->setObjectName(QStringLiteral("txtAbout"));
    txtAbout_->setGeometry(Twips(120, 240, 4815, 3135));
    txtAbout_->setPlainText(AboutLines().join(QLatin1Char('\n')));
    txtAbout_->setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own and would leave the text
    // selectable by mouse.
    txtAbout_->setTextInteractionFlags(Qt::NoTextInteraction);
    txtAbout_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The mouse is over the viewport, not the edit itself, so the arrow has to be set there to
    // replace the text cursor.
    txtAbout_->viewport()->setCursor(Qt::ArrowCursor);
    // The text never holds the focus: whatever gives it the focus, it goes
    // on to "&OK".
    txtAbout_->installEventFilter(this);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("Command1"));
    ok_->setGeometry(Twips(1200, 3600, 2415, 495));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
}

// The event is not swallowed: the edit still receives its FocusIn after the focus has been passed
// to the button.
bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtAbout_ && event->type() == QEvent::FocusIn) ok_->setFocus(Qt::OtherFocusReason);
    return QDialog::eventFilter(watched, event);
}

// The parent may be null. It counts only when a new box is built; a box already open keeps the
// parent and position it has.
void frmAbout::Open(QWidget* parent) {
    if (openWindow) {
        openWindow->raise();
        openWindow->activateWindow();
        return;
    }
    openWindow = new frmAbout(parent);
    openWindow->txtAbout_->verticalScrollBar()->setValue(0);
    openWindow->show();
    // Centred with its frame, which is known once the window is shown.
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // move places the frame's corner, so the frame's rectangle is centred rather than the
        // client area. In a free area of 1920 x 1040 at 0,0 the centre is 959,519, and a frame of
        // 345 x 320 lands at 787,360. Without a screen the box stays where show put it.
        QRect frame = openWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        openWindow->move(frame.topLeft());
    }
    openWindow->ok_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tp
