#pragma once

#include <QString>

#include <stdexcept>

namespace toolkit {

// The program's general failure kind: a message meant for the person at the screen.
// It carries its text as UTF-8 so what() stays meaningful for any std::exception handler.
class EFailure : public std::runtime_error
{
public:
    explicit EFailure(const QString &message) : std::runtime_error(message.toStdString()) {}

    QString Message() const { return QString::fromUtf8(what()); }
};

// The text of any failure, for the places that show it.
QString FailureMessage(const std::exception_ptr &failure);

} // namespace toolkit
