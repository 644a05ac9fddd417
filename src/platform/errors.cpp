/*
 * Gives each failure kind its shown text. State, format and HTTP errors get a Russian prefix, and
 * platform errors show the bare message. errorText maps any exception to this text, using what()
 * for foreign exceptions.
 */
#include "platform/errors.h"

AppError::AppError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString StateError::text() const
{
    return QStringLiteral("Сбой: ") + message();
}

QString FormatError::text() const
{
    return QStringLiteral("Неверный формат: ") + message();
}

QString HttpError::text() const
{
    return QStringLiteral("Ошибка HTTP: ") + message();
}

QString PlatformError::text() const
{
    return message();
}

QString errorText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const AppError*>(&error))
        return own->text();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
    }
    // A null pointer, or an exception not derived from std::exception, lands here.
    return QStringLiteral("Неизвестная ошибка");
}
