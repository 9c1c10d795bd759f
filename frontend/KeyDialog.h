// The "&Controls" dialog: the keys of both joypads and of the time keys,
// by name. A key is taken only once its button has been chosen (a click,
// Space, or a click on the drawing's button); "OK" or Enter keeps the
// choices, "Cancel", Esc or the close box drops them.
#pragma once

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;

namespace tp {

class KeyDialog : public QDialog {
    Q_OBJECT

public:
    explicit KeyDialog(QWidget* parent);
    ~KeyDialog() override;

    // What the dialog sets: one player's button, or a time key.
    struct Control {
        const char* name;  // the button's object name, "p1A", "fastForward"
        QString caption;
        int32_t* key;      // where the key is kept while the program runs
    };

    void accept() override;

    // The button whose key the next key press sets; nullptr when none.
    QPushButton* Capturing() const;

protected:
    // Every showing starts from the keys in use.
    void showEvent(QShowEvent* event) override;

private:
    friend class KeyButton;
    void LoadKeys();
    void Choose(int control);
    // The key pressed while a button waits for one; false when it is not taken.
    bool TakeKey(int code);
    void StopCapture(const QString& hint = {});
    void ShowKey(int control);

    std::vector<Control> controls_;
    std::vector<int32_t> chosen_;        // by control, until OK
    std::vector<QPushButton*> buttons_;  // by control
    int capturing_ = -1;
    QLabel* hint_ = nullptr;
};

}  // namespace tp
