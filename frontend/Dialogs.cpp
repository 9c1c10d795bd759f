/*
 * Sends each modal question through a function pointer that starts out at the real Qt dialog. The
 * setters swap that pointer for the whole process, so a replacement answers every later question
 * until it is set again.
 */
#include "frontend/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tp {

namespace {

void RealMessageBox(QWidget* parent, const QString& text, MessageIcon icon, const QString& title) {
    // Indexed by the icon's numeric value: 0 shows no icon, 1 critical, 2 warning. The order must
    // match MessageIcon, and a value past 2 would read beyond the table.
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Critical, QMessageBox::Warning};
    QMessageBox box(kIcons[static_cast<int>(icon)], title, text, QMessageBox::Ok, parent);
    // Blocks in a nested event loop until dismissed, so the box can live on the stack.
    box.exec();
}

QString RealOpenFile(QWidget* parent, const QString& title, const QString& location, const QString& filters) {
    return QFileDialog::getOpenFileName(parent, title, location, filters);
}

QString RealSaveFile(QWidget* parent, const QString& title, const QString& location, const QString& filters) {
    return QFileDialog::getSaveFileName(parent, title, location, filters);
}

// Never null: the setters turn nullptr back into the real function, so the callers need no check.
MessageBoxFunction messageBox = RealMessageBox;
FileDialogFunction openFile = RealOpenFile;
FileDialogFunction saveFile = RealSaveFile;

}  // namespace

void ShowMessageBox(QWidget* parent, const QString& text, MessageIcon icon, const QString& title) {
    messageBox(parent, text, icon, title);
}
QString AskOpenFileName(QWidget* parent, const QString& title, const QString& location, const QString& filters) {
    return openFile(parent, title, location, filters);
}
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& location, const QString& filters) {
    return saveFile(parent, title, location, filters);
}

void SetMessageBoxFunction(MessageBoxFunction function) { messageBox = function ? function : RealMessageBox; }
void SetOpenFileFunction(FileDialogFunction function) { openFile = function ? function : RealOpenFile; }
void SetSaveFileFunction(FileDialogFunction function) { saveFile = function ? function : RealSaveFile; }

}  // namespace tp
