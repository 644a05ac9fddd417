#pragma once

// Russian counts: a number takes one of three forms of the noun after it ("1 узел",
// "3 узла", "5 узлов"; "11 узлов", "21 узел", "22 узла").

#include <QString>

namespace RussianPlural {

enum class Form { One, Few, Many };

constexpr Form formOf(qint64 count)
{
    const qint64 n = count < 0 ? -count : count;
    if (n % 10 == 1 && n % 100 != 11)
        return Form::One;
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14))
        return Form::Few;
    return Form::Many;
}

// The form of the three that the count takes.
inline QString choose(qint64 count, const QString& one, const QString& few, const QString& many)
{
    switch (formOf(count)) {
    case Form::One:
        return one;
    case Form::Few:
        return few;
    case Form::Many:
        break;
    }
    return many;
}

// The count, a blank and the form it takes: count(3, "узел", "узла", "узлов") is "3 узла".
inline QString count(qint64 count, const QString& one, const QString& few, const QString& many)
{
    return QString::number(count) + u' ' + choose(count, one, few, many);
}

// The count of servers in the nominative: "1 узел", "3 узла", "5 узлов".
inline QString nodes(qint64 n)
{
    return count(n, QStringLiteral("узел"), QStringLiteral("узла"), QStringLiteral("узлов"));
}

} // namespace RussianPlural
