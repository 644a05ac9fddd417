#pragma once

// Lets the import tests stream QString (as UTF-8) into GoogleTest failure messages.

#include <QString>
#include <ostream>

inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}
