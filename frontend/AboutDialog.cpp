#include "frontend/AboutDialog.h"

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
        lines << QString();
        lines << paragraph.simplified();
    }
    return lines;
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ") + ProgramCaption());
    setWindowIcon(ProgramIcon());
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setFixedSize(PxRect(0, 0, 5055, 4290).size());

    txtAbout_ = new QPlainTextEdit(this);
    txtAbout_->setObjectName(QStringLiteral("aboutText"));
    txtAbout_->setGeometry(PxRect(120, 240, 4815, 3135));
    txtAbout_->setPlainText(AboutLines().join(QLatin1Char('\n')));
    txtAbout_->setReadOnly(true);
    txtAbout_->setTextInteractionFlags(Qt::NoTextInteraction);
    txtAbout_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtAbout_->viewport()->setCursor(Qt::ArrowCursor);
    // The text never holds the focus: whatever gives it the focus, it goes
    // on to "&OK".
    txtAbout_->installEventFilter(this);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("okButton"));
    ok_->setGeometry(PxRect(1200, 3600, 2415, 495));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtAbout_ && event->type() == QEvent::FocusIn) ok_->setFocus(Qt::OtherFocusReason);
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
        QRect frame = openWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        openWindow->move(frame.topLeft());
    }
    openWindow->ok_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tp
