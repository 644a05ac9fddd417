#pragma once

// The client's failures. Three kinds carry a Russian message of the client's own
// (state, format, HTTP); a failure of the platform carries the platform's text.
// errorText() gives the one text form that the log and the windows show.

#include <QByteArray>
#include <QString>
#include <exception>

class AppError : public std::exception {
public:
    explicit AppError(QString message);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The text form shown to the user: the kind's prefix, then the message.
    virtual QString text() const = 0;

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure raised by the client's own operations.
class StateError : public AppError {
public:
    using AppError::AppError;
    QString text() const override;
};

// Input refused by the import.
class FormatError : public AppError {
public:
    using AppError::AppError;
    QString text() const override;
};

// A subscription server that answered with a refused status.
class HttpError : public AppError {
public:
    using AppError::AppError;
    QString text() const override;
};

// A program that cannot start, a file or network error: the platform's own text.
class PlatformError : public AppError {
public:
    using AppError::AppError;
    QString text() const override;
};

// The text form of any failure.
QString errorText(const std::exception& error);
QString errorText(const std::exception_ptr& error);
