/*
 * Builds a small window of facts about the loaded cartridge, one row for each. The values are read
 * from the machine once, during construction, so an open window keeps showing what was true when
 * it opened.
 */
#include "frontend/Info.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "cartridge/Mapper.h"
#include "machine/Machine.h"

namespace tp {

namespace {

// The label starts without a parent; adding it to the grid later hands it to the group box, which
// then deletes it.
QLabel* NamedLabel(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A check mark that shows a fact and cannot be changed.
QCheckBox* Fact(bool checked, const char* name) {
    auto* box = new QCheckBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    // Ignoring the mouse and refusing focus blocks both clicks and the space bar, while the box
    // keeps its normal look; disabling it would grey it out.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

}  // namespace

// The cartridge must already have a mapper, since its number is read without a null check.
// CustomizeWindowHint drops the default title bar buttons, leaving the title and the close button.
Info::Info(QWidget* parent, const Machine& m)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Rom Info"));

    const Cartridge& cartridge = m.cartridge;
    auto* frame = new QGroupBox(QString::fromStdString(m.gameName), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(16);
    struct Row {
        QLabel* label;
        QWidget* value;
    };
    const Row rows[] = {
        {NamedLabel(QStringLiteral("Mapper #"), "MAPlab"), NamedLabel(QString::number(cartridge.mapper->number), "MAPnum")},
        {NamedLabel(QStringLiteral("PRG Banks"), "PRGlab"), NamedLabel(QString::number(cartridge.prgRomBanks), "PRGnum")},
        {NamedLabel(QStringLiteral("CHR Banks"), "CHrlab"), NamedLabel(QString::number(cartridge.chrRomBanks), "CHRnum")},
        {NamedLabel(QStringLiteral("Mirroring:"), "Mirrorlab"),
         NamedLabel(QString::fromStdString(cartridge.mirroringText), "Label1")},
        {NamedLabel(QStringLiteral("Trainer"), "Label2"), Fact(cartridge.hasTrainer != 0, "Check1")},
        {NamedLabel(QStringLiteral("Four Screen"), "Label3"), Fact(cartridge.fourScreen != 0, "Check2")},
        {NamedLabel(QStringLiteral("Sram"), "Label4"), Fact(cartridge.prgRamEnabled, "Check3")},
    };
    int row = 0;
    for (const Row& entry : rows) {
        grid->addWidget(entry.label, row, 0);
        grid->addWidget(entry.value, row, 1);
        ++row;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    // The window always takes the size its contents ask for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns at once, leaving the window open beside the parent. It deletes itself when closed, so
// nobody keeps the pointer, and a second call opens a second window.
void Info::Open(QWidget* parent, const Machine& m) {
    auto* info = new Info(parent, m);
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->show();
}

}  // namespace tp
