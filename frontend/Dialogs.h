// The window's modal questions: message boxes and the file dialogs. Each
// goes through a replaceable function, so tests can answer it.
#pragma once

#include <QString>

#include "platform/Platform.h"

class QWidget;

namespace tp {

using MessageBoxFunction = void (*)(QWidget* parent, const QString& text, MessageIcon icon, const QString& title);
// The chosen file, or an empty string when the user cancelled.
using FileDialogFunction = QString (*)(QWidget* parent, const QString& title, const QString& location,
                                       const QString& filters);

void ShowMessageBox(QWidget* parent, const QString& text, MessageIcon icon, const QString& title);
QString AskOpenFileName(QWidget* parent, const QString& title, const QString& location, const QString& filters);
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& location, const QString& filters);

// nullptr restores the real dialogs.
void SetMessageBoxFunction(MessageBoxFunction function);
void SetOpenFileFunction(FileDialogFunction function);
void SetSaveFileFunction(FileDialogFunction function);

}  // namespace tp
