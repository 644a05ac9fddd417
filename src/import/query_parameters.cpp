/*
 * Splits a query into items. Keys and values stay views into the query unless they needed
 * decoding, and value scans the items from the end, so the last repeat of a key wins.
 */
#include "import/query_parameters.h"

#include "import/percent_encoding.h"
#include "import/uri_reference.h"

QueryParameters::Part QueryParameters::decodePart(QStringView raw)
{
    Part part{raw, {}};
    // A part without "%" or "+" has nothing to decode and keeps only its view.
    if (!raw.contains(u'%') && !raw.contains(u'+'))
        return part;
    part.decoded = PercentEncoding::decodeLenient(raw, true);
    if (!part.decoded)
        throw UriSyntaxError(
            QStringLiteral("Некорректный адрес: escape-последовательности запроса не образуют UTF-8."));
    return part;
}

QueryParameters::QueryParameters(std::optional<QStringView> query)
{
    if (!query)
        return;
    // Empty pieces, as between the two "&" of "a=1&&b=2", yield no item.
    for (const QStringView piece : query->tokenize(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        // Only the first "=" splits, so "k=a=b" gives the key "k" and the value "a=b".
        const QStringView key = equals >= 0 ? piece.first(equals) : piece;
        const QStringView value = equals >= 0 ? piece.sliced(equals + 1) : QStringView();
        m_items.append(Item{decodePart(key), decodePart(value)});
    }
}

std::optional<QString> QueryParameters::value(QStringView key) const
{
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (m_items[i].key.text() == key)
            return m_items[i].value.text().toString();
    }
    return std::nullopt;
}
