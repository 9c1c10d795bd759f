// The About window: a fixed text about the program and an "&OK" button. Not
// modal, so the game goes on while it is open.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace tp {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // Opens the window centred on the screen, or raises the one already open.
    static void Open(QWidget* parent);
    // The text, line by line.
    static QStringList AboutLines();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AboutDialog(QWidget* parent);

    QPlainTextEdit* txtAbout_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace tp
