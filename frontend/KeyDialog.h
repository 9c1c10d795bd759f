// The key dialog: a drawing of the joypad whose buttons move the focus to
// their boxes, and four boxes that take the code of the next key pressed.
#pragma once

#include <QDialog>

class QLineEdit;

namespace tp {

class KeyDialog : public QDialog {
    Q_OBJECT

public:
    explicit KeyDialog(QWidget* parent);

    // "&OK", Esc and the close box all end here: the four codes go into
    // keyA, keyB, keySelect and keyStart, then keysStored is emitted.
    void done(int result) override;

signals:
    void keysStored();

protected:
    // Every showing starts from the keys in use.
    void showEvent(QShowEvent* event) override;

private:
    void LoadKeys();
    void StoreKeys();

    QLineEdit* txtStart_ = nullptr;
    QLineEdit* txtSelect_ = nullptr;
    QLineEdit* txtB_ = nullptr;
    QLineEdit* txtA_ = nullptr;
    bool closing_ = false;
};

}  // namespace tp
