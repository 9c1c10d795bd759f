// "Rom Info": what the loader recorded about the cartridge, as it stood when
// the window was opened.
#pragma once

#include <QDialog>

namespace tp {

struct Machine;

class RomInfoDialog : public QDialog {
    Q_OBJECT

public:
    // A new window each time, not modal, deleted when closed.
    static void Open(QWidget* parent, const Machine& m);

    RomInfoDialog(QWidget* parent, const Machine& m);
};

}  // namespace tp
