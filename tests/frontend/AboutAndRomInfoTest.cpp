// The About window's focus rules and what it says, and the ROM information
// dialog's values.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "cartridge/Banks.h"
#include "cartridge/Loader.h"
#include "frontend/RomInfoDialog.h"
#include "frontend/AboutDialog.h"
#include "machine/GameStart.h"
#include "support/TestSupport.h"

namespace tp {
namespace {

// Collects the visible top-level widgets of one class. topLevelWidgets() also lists hidden ones,
// so the isVisible() test keeps out a dialog that is closed but not yet deleted. The vector
// doesn't own the windows, and its order isn't promised, so callers rely on its size or on there
// being just one entry.
template <typename Window>
std::vector<Window*> OpenWindows() {
    std::vector<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) found.push_back(window);
    return found;
}

TEST(AboutBox, OpensOnceCentredWithTheFocusOnOkAndKeepsIt) {
    AboutDialog::Open(nullptr);
    AboutDialog::Open(nullptr);
    auto windows = OpenWindows<AboutDialog>();
    ASSERT_EQ(windows.size(), 1u) << "a second About raises the first";
    AboutDialog* about = windows[0];
    // focusWidget() is null while no window of the application is active, so the focus checks
    // below need this wait first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "About Tinplate v1.4");
    EXPECT_EQ(about->size(), QSize(337, 286));
    // QRect::center() works in whole pixels, so a window of even height, as 286 is, can't share an
    // exact centre with every screen. One pixel of difference, both axes added, is therefore
    // allowed.
    QPoint offCentre = about->frameGeometry().center() - about->screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 1) << offCentre.x() << ", " << offCentre.y();

    auto* text = about->findChild<QPlainTextEdit*>("aboutText");
    auto* ok = about->findChild<QPushButton*>("okButton");
    ASSERT_TRUE(text && ok);
    EXPECT_EQ(text->geometry(), QRect(8, 16, 321, 209));
    EXPECT_EQ(ok->geometry(), QRect(80, 240, 161, 33));
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_EQ(QApplication::focusWidget(), ok);
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0) << "the text is longer than its box";

    // The viewport is the child that receives mouse events in a scroll area, so the click goes
    // there and not to the text widget itself. Mouse, setFocus() and Tab are tried in turn, and
    // after each the focus must still be on OK.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(QApplication::focusWidget(), ok);
    text->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(about, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);

    QTest::mouseClick(ok, Qt::LeftButton);
    // Objects given to deleteLater() are deleted only when their DeferredDelete event is
    // delivered, and no event loop is running here to do it. This call delivers those events at
    // once, before the next Open().
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenWindows<AboutDialog>().empty());
    AboutDialog::Open(nullptr);
    EXPECT_EQ(OpenWindows<AboutDialog>().size(), 1u) << "and it opens again after OK";
}

TEST(AboutBox, SaysWhatTinplateIsItsLicenceAndWhatItUsesUnderWhichLicence) {
    const QStringList lines = AboutDialog::AboutLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Tinplate v1.4");
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(lines[2].startsWith("An emulator of the Nintendo Entertainment System")) << lines[2].toStdString();
    EXPECT_FALSE(lines.last().isEmpty()) << "no break after the last line";
    // indexOf() with a regular expression must match the whole line, hence the ".*" at both ends.
    // It returns -1 when no line matches.
    EXPECT_GE(lines.indexOf(QRegularExpression(".*free software under the MIT licence.*")), 0);

    struct Uses {
        const char* what;
        const char* licence;
    } uses[] = {
        {"Qt 6", "the GNU LGPL version 3, or the GNU GPL version 2 or 3"},
        {"FluidSynth", "the GNU LGPL version 2.1 or later"},
        {"SDL2", "the zlib licence"},
        {"TimGM6mb", "the GNU GPL version 2"},  // as Debian's timgm6mb-soundfont states it
    };
    for (const Uses& use : uses) {
        // filter() keeps each line that contains the name, so a size of 1 means that the name
        // stands in exactly one line of the whole text, the closing licence included. A second
        // mention elsewhere would fail here.
        const QStringList named = lines.filter(use.what);
        ASSERT_EQ(named.size(), 1) << use.what;
        EXPECT_TRUE(named[0].contains(use.licence)) << named[0].toStdString();
    }

    // The licence closes the text, paragraph by paragraph as LICENSE has it.
    QFile licenceFile(QStringLiteral(TP_SOURCE_DIR "/LICENSE"));
    ASSERT_TRUE(licenceFile.open(QIODevice::ReadOnly | QIODevice::Text));
    // trimmed() drops the newline at the end of the file, so the last paragraph ends cleanly. An
    // empty line separates paragraphs.
    const QStringList paragraphs = QString::fromUtf8(licenceFile.readAll()).trimmed().split("\n\n");
    ASSERT_EQ(paragraphs.size(), 5);
    // Each paragraph takes two entries, an empty line and then its text, so the five paragraphs
    // are the last 10 lines. Paragraph 0 is at tail[1], with its empty line at tail[0].
    const QStringList tail = lines.mid(lines.size() - 2 * paragraphs.size());
    for (int i = 0; i < paragraphs.size(); ++i) {
        EXPECT_EQ(tail[2 * i], "");
        // LICENSE breaks its paragraphs into short lines. simplified() turns those breaks into
        // single spaces, since the window has each paragraph as one line.
        EXPECT_EQ(tail[2 * i + 1], paragraphs[i].simplified());
    }

    // Nothing credits or names the code of another program.
    for (const QString& line : lines)
        for (const char* claim : {"Ironwood", "based", "permission of", "http", "6502 core"})
            EXPECT_FALSE(line.contains(claim, Qt::CaseInsensitive)) << line.toStdString();
}

TEST(RomInfo, ShowsTheCartridgeInTheTablesOrder) {
    test::TempDir dir;
    test::CaptureMessages();
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    // Mapper 4 with 8 PRG units and 16 CHR units, cartridge RAM and four
    // screens but no trainer.
    m.gameName = "Hero.Quest";
    ASSERT_TRUE(LoadGame(m, test::WriteNumberedImage(dir, 8, 16, 4)));
    // These fields are set after LoadGame, so the rows below must show them whatever the image's
    // header gave. fourScreen is 8 and not 1, and its box must still be checked.
    m.cartridge.prgRamEnabled = true;
    m.cartridge.fourScreen = 8;
    m.cartridge.mirroringText = "Horizontal";

    RomInfoDialog::Open(nullptr, m);
    auto windows = OpenWindows<RomInfoDialog>();
    ASSERT_EQ(windows.size(), 1u);
    RomInfoDialog* info = windows[0];
    EXPECT_EQ(info->windowTitle(), "Rom Info");
    EXPECT_FALSE(info->isModal());
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(info->minimumSize(), info->maximumSize()) << "fixed size";
    // The name was set before LoadGame, so this also shows that loading left it alone.
    EXPECT_EQ(info->findChild<QGroupBox*>("gameFrame")->title(), "Hero.Quest");

    struct Row {
        const char* label;
        const char* text;
        const char* value;
        const char* shown;  // a check box: "checked" or "clear"
    } rows[] = {
        {"mapperLabel", "Mapper #", "mapperValue", "4"},
        {"prgLabel", "PRG Banks", "prgValue", "8"},
        {"chrLabel", "CHR Banks", "chrValue", "16"},
        {"mirroringLabel", "Mirroring:", "mirroringValue", "Horizontal"},
        {"trainerLabel", "Trainer", "trainerValue", "clear"},
        {"fourScreenLabel", "Four Screen", "fourScreenValue", "checked"},
        {"sramLabel", "Sram", "sramValue", "checked"},
    };
    auto* grid = info->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    // The bound is the number of entries in rows, and an entry's index is also its grid row. A new
    // entry needs both its place in the grid and a larger bound.
    for (int row = 0; row < 7; ++row) {
        const Row& r = rows[row];
        SCOPED_TRACE(r.label);
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->objectName(), r.label);
        EXPECT_EQ(label->text(), r.text);
        QWidget* value = grid->itemAtPosition(row, 1)->widget();
        EXPECT_EQ(value->objectName(), r.value);
        // The widget found in the cell decides how "shown" is read: as the state of a check box,
        // or as the text of a label.
        if (auto* box = qobject_cast<QCheckBox*>(value)) {
            EXPECT_EQ(box->isChecked(), std::string(r.shown) == "checked");
            // An ordinary check box would toggle on this click. The same expectation is tested
            // again to prove that the user can't change the value.
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_EQ(box->isChecked(), std::string(r.shown) == "checked") << "only shows";
        } else {
            EXPECT_EQ(qobject_cast<QLabel*>(value)->text(), r.shown);
        }
    }

    // A second window shows the state at its own opening.
    m.cartridge.mirroringText = "Vertical";
    // Unlike the About window, a second Open() adds a window. info still points to the first one,
    // which must keep "Horizontal" although the machine now says "Vertical".
    RomInfoDialog::Open(nullptr, m);
    EXPECT_EQ(OpenWindows<RomInfoDialog>().size(), 2u);
    EXPECT_EQ(info->findChild<QLabel*>("mirroringValue")->text(), "Horizontal");
    // The list is built once, before the loop starts, so closing a window doesn't disturb the
    // iteration.
    for (RomInfoDialog* window : OpenWindows<RomInfoDialog>()) window->close();
}

}  // namespace
}  // namespace tp
