/*
 * Builds and shows the About window, a dialog of fixed size with a text box above one button. Open
 * is the way in: it raises the window that is already there, or constructs one, shows it, centres
 * it and gives the button the focus. The constructor fills the box from AboutLines, which puts the
 * licence, regrouped by paragraph, after the fixed lines. The pointer openWindow is what one call
 * of Open leaves for the next.
 */
#include "frontend/AboutDialog.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "frontend/Artwork.h"
#include "frontend/ProgramInfo.h"
#include "frontend/Layout.h"

namespace tp {

namespace {

// Goes null by itself when the dialog is destroyed, so Open can test it after the window was
// closed; a plain pointer would be left dangling.
QPointer<AboutDialog> openWindow;

}  // namespace

QStringList AboutDialog::AboutLines() {
    QStringList lines = {
        ProgramCaption(),
        QString(),
        QStringLiteral("An emulator of the Nintendo Entertainment System (NES) for Linux: it runs a "
                       "cartridge's 6502 program, draws its picture a scanline at a time and plays its "
                       "sound as General MIDI notes."),
        QString(),
        QStringLiteral("Copyright (c) 2026 the Tinplate developers. Tinplate is free software under the "
                       "MIT licence, given in full below."),
        QString(),
        QStringLiteral("Tinplate uses, each under its own licence:"),
        QStringLiteral("- Qt 6, for the window: the GNU LGPL version 3, or the GNU GPL version 2 or 3."),
        QStringLiteral("- FluidSynth, the synthesizer that plays the notes: the GNU LGPL version 2.1 or later."),
        QStringLiteral("- SDL2, for the joystick: the zlib licence."),
        QStringLiteral("- A General MIDI SoundFont for the instruments, the first of default-GM.sf2, "
                       "FluidR3_GM.sf2 and TimGM6mb.sf2 in /usr/share/sounds/sf2. Tinplate's set-up "
                       "installs the TimGM6mb SoundFont by Tim Brechbill: the GNU GPL version 2. "
                       "(FluidR3_GM: the MIT licence.)"),
        QStringLiteral("The palette, the demo cartridge, the splash picture and the icon are Tinplate's own."),
        QString(),
        QStringLiteral("Please play only the games you own. Nintendo and NES are trademarks of Nintendo."),
    };
    // The licence as its paragraphs, which the text box wraps to its width.
    for (const QString& paragraph : QString::fromUtf8(kLicenceText).trimmed().split(QStringLiteral("\n\n"))) {
        // An empty line precedes each paragraph, the first included, which sets the licence off
        // from the lines above it.
        lines << QString();
        // Turns the line breaks inside a paragraph into single spaces. Without it the box would
        // break the text at the source's line ends as well as at its own width.
        lines << paragraph.simplified();
    }
    return lines;
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Closing deletes the dialog, so it has to be created with new, as Open does, and the next
    // Open builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ") + ProgramCaption());
    setWindowIcon(ProgramIcon());
    QFont small = font();
    // Set on the dialog before its children are made; they inherit it.
    small.setPixelSize(11);
    setFont(small);

    txtAbout_ = new QPlainTextEdit(this);
    txtAbout_->setObjectName(QStringLiteral("aboutText"));
    // At 96 dpi 15 units make one pixel, so this is 321 x 209; with 8 pixels on either side the
    // width comes to 337.
    txtAbout_->setFixedSize(Px(4815), Px(3135));
    txtAbout_->setPlainText(AboutLines().join(QLatin1Char('\n')));
    txtAbout_->setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and would allow selecting
    // with the mouse again.
    txtAbout_->setTextInteractionFlags(Qt::NoTextInteraction);
    txtAbout_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtAbout_->viewport()->setCursor(Qt::ArrowCursor);
    // The text never holds the focus: whatever gives it the focus, it goes
    // on to "&OK".
    txtAbout_->installEventFilter(this);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("okButton"));
    ok_->setFixedSize(Px(2415), Px(495));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);

    // The text 8 pixels in from the sides and 16 from the top, the button
    // 15 below it and 80 from the left; the layout makes the dialog's
    // fixed size, 337 x 286 at 96 dpi.
    auto* buttonRow = new QHBoxLayout;
    // Only 1080 units, because the column's left margin already gives 120: 72 + 8 pixels make the
    // 80.
    buttonRow->setContentsMargins(Px(1200 - 120), 0, 0, 0);
    buttonRow->addWidget(ok_);
    buttonRow->addStretch();
    auto* column = new QVBoxLayout(this);
    // The bottom margin is what remains under the button, 195 units or 13 pixels. From top to
    // bottom that gives 16 + 209 + 15 + 33 + 13 = 286.
    column->setContentsMargins(Px(120), Px(240), Px(120), Px(4290 - 3600 - 495));
    column->setSpacing(Px(3600 - 240 - 3135));
    column->addWidget(txtAbout_);
    column->addLayout(buttonRow);
    column->setSizeConstraint(QLayout::SetFixedSize);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtAbout_ && event->type() == QEvent::FocusIn) ok_->setFocus(Qt::OtherFocusReason);
    // The event is not swallowed: the box still gets its FocusIn after the focus has been sent on.
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::Open(QWidget* parent) {
    if (openWindow) {
        openWindow->raise();
        openWindow->activateWindow();
        return;
    }
    openWindow = new AboutDialog(parent);
    openWindow->txtAbout_->verticalScrollBar()->setValue(0);
    openWindow->show();
    // Centred with its frame, which is known once the window is shown.
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame counts the title bar and borders, and move() places the frame's corner too. A
        // frame of 337 x 316 on a free area of 1920 x 1040 at the origin goes to (791, 362).
        QRect frame = openWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        openWindow->move(frame.topLeft());
    }
    openWindow->ok_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tp
