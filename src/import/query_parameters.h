#pragma once

// The parameters of a share link's query: "&"-separated key=value pairs, escapes
// decoded and "+" read as a blank, a key without "=" mapped to empty text, and for a
// key given more than once the last value.

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>

class QueryParameters {
public:
    // Throws UriSyntaxError when escapes do not form UTF-8. The query text must outlive
    // this object.
    explicit QueryParameters(std::optional<QStringView> query);

    // Nothing when the key is absent; keys compare case-sensitively.
    std::optional<QString> value(QStringView key) const;

private:
    // A part that needed no decoding stays a view into the query.
    struct Part {
        QStringView view;
        std::optional<QString> decoded;
        QStringView text() const { return decoded ? QStringView(*decoded) : view; }
    };
    struct Item {
        Part key;
        Part value;
    };
    static Part decodePart(QStringView raw);

    QVarLengthArray<Item, 16> m_items;
};
