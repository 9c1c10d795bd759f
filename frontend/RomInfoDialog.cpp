/*
 * Builds a small window of facts about the loaded cartridge. Open creates it and shows it without
 * blocking; the constructor turns the machine's fields into labels and locked check marks, then
 * lays them out in two columns. Nothing refreshes them afterwards.
 */
#include "frontend/RomInfoDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "cartridge/Mapper.h"
#include "machine/Machine.h"

namespace tp {

namespace {

// The label starts without a parent; adding it to the grid hands it to the group box, which
// deletes it.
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
    // The box stays enabled, so it isn't greyed out: clicks pass through it, and without focus the
    // space key can't toggle it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

}  // namespace

RomInfoDialog::RomInfoDialog(QWidget* parent, const Machine& m)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Rom Info"));

    const Cartridge& cartridge = m.cartridge;
    auto* frame = new QGroupBox(QString::fromStdString(m.gameName), this);
    frame->setObjectName(QStringLiteral("gameFrame"));
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(16);
    struct Row {
        QLabel* label;
        QWidget* value;
    };
    // Follows cartridge.mapper without a check, so a cartridge must be loaded before the window is
    // built. The values are copied into the widgets, and no reference to the machine is kept.
    const Row rows[] = {
        {NamedLabel(QStringLiteral("Mapper #"), "mapperLabel"), NamedLabel(QString::number(cartridge.mapper->number), "mapperValue")},
        {NamedLabel(QStringLiteral("PRG Banks"), "prgLabel"), NamedLabel(QString::number(cartridge.prgRomBanks), "prgValue")},
        {NamedLabel(QStringLiteral("CHR Banks"), "chrLabel"), NamedLabel(QString::number(cartridge.chrRomBanks), "chrValue")},
        {NamedLabel(QStringLiteral("Mirroring:"), "mirroringLabel"),
         NamedLabel(QString::fromStdString(cartridge.mirroringText), "mirroringValue")},
        {NamedLabel(QStringLiteral("Trainer"), "trainerLabel"), Fact(cartridge.hasTrainer != 0, "trainerValue")},
        {NamedLabel(QStringLiteral("Four Screen"), "fourScreenLabel"), Fact(cartridge.fourScreen != 0, "fourScreenValue")},
        {NamedLabel(QStringLiteral("Sram"), "sramLabel"), Fact(cartridge.prgRamEnabled, "sramValue")},
    };
    int row = 0;
    for (const Row& entry : rows) {
        grid->addWidget(entry.label, row, 0);
        grid->addWidget(entry.value, row, 1);
        ++row;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    // Holds the window at the size its contents ask for, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RomInfoDialog::Open(QWidget* parent, const Machine& m) {
    auto* info = new RomInfoDialog(parent, m);
    // Closing deletes the window, so it must come from new; one constructed directly lacks this
    // and lives until its owner or parent deletes it.
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->show();
}

}  // namespace tp
