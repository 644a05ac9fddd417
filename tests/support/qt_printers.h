/*
 * Gives GoogleTest PrintTo overloads for Qt text, byte arrays, string lists and geometry, which it
 * uses when a failed assertion prints these values; text is written as UTF-8 in quotes.
 */
#pragma once

// Readable Qt values in GoogleTest failure messages. Every test program includes it.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}
// For example, {"a", "b"} prints ["a", "b"], and an empty list prints [""].
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral("\", \"")).prepend(u'"').append(u'"').toStdString() << ']';
}
inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}
inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << " x " << size.height();
}
// For example, QRect(1, 2, 30, 40) prints "30 x 40 at (1, 2)".
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << " x " << rect.height() << " at (" << rect.x() << ", " << rect.y() << ')';
}
