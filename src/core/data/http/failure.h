#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace veyra {

// Base of every typed failure of the program. The text form is what the user may
// see (after friendlyError), so it carries no secrets.
class Failure : public std::exception {
public:
    explicit Failure(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
    QByteArray utf8_;
};

// A file of the store could not be read or written.
class FileError : public Failure {
public:
    using Failure::Failure;
};

// Input that is not in the expected format (a file the user picked, a stored file).
class FormatError : public Failure {
public:
    using Failure::Failure;
};

// An action asked for at a moment it cannot run: not signed in, nothing set up for it.
class NotReady : public Failure {
public:
    using Failure::Failure;
};

// The text form of any failure: a Failure's text, else what() as UTF-8.
QString failureText(const std::exception& e);
QString failureText(const std::exception_ptr& e);

} // namespace veyra
