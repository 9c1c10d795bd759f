#include "frontend/Info.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "cartridge/MMC.h"
#include "cartridge/Mapper.h"
#include "hardware/FastBlit.h"
#include "hardware/NESHardware.h"

namespace tp {

namespace {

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
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

}  // namespace

Info::Info(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Rom Info"));

    auto* frame = new QGroupBox(QString::fromStdString(romName), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(16);
    struct Row {
        QLabel* label;
        QWidget* value;
    };
    const Row rows[] = {
        {NamedLabel(QStringLiteral("Mapper #"), "MAPlab"), NamedLabel(QString::number(loadedMapper->number), "MAPnum")},
        {NamedLabel(QStringLiteral("PRG Banks"), "PRGlab"), NamedLabel(QString::number(prgRomBanks), "PRGnum")},
        {NamedLabel(QStringLiteral("CHR Banks"), "CHrlab"), NamedLabel(QString::number(chrRomBanks), "CHRnum")},
        {NamedLabel(QStringLiteral("Mirroring:"), "Mirrorlab"),
         NamedLabel(QString::fromStdString(mirroringText), "Label1")},
        {NamedLabel(QStringLiteral("Trainer"), "Label2"), Fact(hasTrainer != 0, "Check1")},
        {NamedLabel(QStringLiteral("Four Screen"), "Label3"), Fact(fourScreen != 0, "Check2")},
        {NamedLabel(QStringLiteral("Sram"), "Label4"), Fact(sramEnabled, "Check3")},
    };
    int row = 0;
    for (const Row& entry : rows) {
        grid->addWidget(entry.label, row, 0);
        grid->addWidget(entry.value, row, 1);
        ++row;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Info::Open(QWidget* parent) {
    auto* info = new Info(parent);
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->show();
}

}  // namespace tp
