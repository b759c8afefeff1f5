#pragma once

#include <QString>

namespace toolkit {

// Modal message boxes with the application title as caption and one OK button.
void ShowMessage(const QString &text); // no icon
void ShowError(const QString &text);   // error icon

} // namespace toolkit
