/*
 * Paints each latency row by hand from the model's entries: a status disc on the left, the name
 * with an optional "ЛУЧШИЙ" tag above the address, and the result cell on the right, with a
 * hairline under every row but the last. geometry is static and shared with the list, which uses
 * the disc rect to repaint only spinners. The spinner angle, set between frames from the list's
 * timer, is what paint uses for checking rows. Fonts, the tag text and its width are built on
 * first use and kept in function statics.
 */
#include "ui/latency/node_ping_row_delegate.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/latency/node_ping_results_model.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QPainter>

namespace {

const QFont& nameFont()
{
    static const QFont font = Fonts::text(13.5, QFont::Medium);
    return font;
}

const QFont& addressFont()
{
    static const QFont font = Fonts::mono(11.5);
    return font;
}

const QFont& tagFont()
{
    static const QFont font = [] {
        QFont f = Fonts::text(9, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        return f;
    }();
    return font;
}

const QFont& timeFont()
{
    static const QFont font = Fonts::withTabularFigures(Fonts::text(13, QFont::DemiBold));
    return font;
}

const QFont& wordFont()
{
    static const QFont font = [] {
        QFont f = Fonts::withTabularFigures(Fonts::text(10.5, QFont::DemiBold));
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
        return f;
    }();
    return font;
}

const QString& bestTag()
{
    static const QString tag = QStringLiteral("ЛУЧШИЙ");
    return tag;
}

int tagWidth()
{
    // Measured once as the tag's text advance plus 12 of padding, and used by both the name
    // elision and the tag drawing so the two agree.
    static const int width = QFontMetrics(tagFont()).horizontalAdvance(bestTag()) + 12;
    return width;
}

void drawSpinner(QPainter& painter, const QRectF& disc, qreal angle)
{
    // A 13 by 13 ring centred on the disc: the track is drawn whole, then a 100 degree arc in the
    // text colour whose start is the negated angle, so the arc moves clockwise as the angle grows.
    const QRectF ring = QRectF(0, 0, 13, 13).translated(disc.center() - QPointF(6.5, 6.5));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(Theme::kPingSpinnerTrack), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor::fromRgba(Theme::kText), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(ring, qRound(-angle * 16), 100 * 16);
}

} // namespace

NodePingRowDelegate::NodePingRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

NodePingRowDelegate::Geometry NodePingRowDelegate::geometry(const QRect& row)
{
    Geometry g;
    g.disc =
        QRect(row.left() + Theme::kPingRow.padding, row.top() + (row.height() - Theme::kPingRow.disc) / 2,
              Theme::kPingRow.disc, Theme::kPingRow.disc);
    // The cell is placed from right() + 1 because QRect::right is one less than left plus width:
    // for a row from 0 to 399, a padding of 16 and a cell width of 80, the cell spans 304 to 383.
    g.cell = QRect(row.right() + 1 - Theme::kPingRow.padding - Theme::kPingRow.resultCellWidth, row.top(),
                   Theme::kPingRow.resultCellWidth, row.height());
    const int textLeft = g.disc.right() + 1 + Theme::kPingRow.textGap;
    // The text gets what lies between the disc and the cell less a gap on each side, never below
    // zero on narrow rows.
    const int textWidth = qMax(0, g.cell.left() - Theme::kPingRow.textGap - textLeft);
    const int middle = row.top() + row.height() / 2;
    // The name takes the 20 pixels ending one above the row's middle, and the address the 17
    // starting one below it.
    g.name = QRect(textLeft, middle - 19, textWidth, 20);
    g.address = QRect(textLeft, middle + 1, textWidth, 17);
    return g;
}

QString NodePingRowDelegate::shownName(const QString& name, const QRect& room, bool best)
{
    // On the best row the tag's width and gap come off the room first, so the elided name leaves
    // space for the tag after it.
    const int width = qMax(0, room.width() - (best ? tagWidth() + Theme::kPingRow.tagGap : 0));
    return QFontMetrics(nameFont()).elidedText(name, Qt::ElideRight, width);
}

QSize NodePingRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Each row has the theme height, matching the list's contentHeight and its uniform item sizes.
    return {option.rect.width(), Theme::kPingRow.height};
}

void NodePingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // Rows are read from the NodePingResultsModel itself; under any other model nothing is drawn.
    const auto* model = qobject_cast<const NodePingResultsModel*>(index.model());
    if (!model)
        return;
    const int row = index.row();
    const NodePingResult& result = model->entry(row);
    const bool best = model->isBest(row);
    const Geometry g = geometry(option.rect);

    // save and restore bracket every pen, brush and font change, so the view's painter is left as
    // it came.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Every row but the last gets a one-pixel rule on its bottom line, inset by the padding on
    // both sides.
    if (row + 1 < model->rowCount()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(Theme::kPingHairline));
        painter->drawRect(QRectF(option.rect.left() + Theme::kPingRow.padding, option.rect.bottom(),
                                 option.rect.width() - 2 * Theme::kPingRow.padding, 1));
    }

    painter->setPen(Qt::NoPen);
    // The disc fill marks the best row whatever glyph its status puts on top.
    painter->setBrush(QColor::fromRgba(best ? Theme::kBestDisc : Theme::kPingDiscIdle));
    painter->drawEllipse(QRectF(g.disc));
    switch (nodePingMark(result, best)) {
    case NodePingMark::spinner:
        drawSpinner(*painter, QRectF(g.disc), m_spinnerAngle);
        break;
    case NodePingMark::failed:
        Paint::icon(*painter, Icons::kClose, QRectF(g.disc), QColor::fromRgba(Theme::kFailed), 16);
        break;
    case NodePingMark::cancelled:
        Paint::icon(*painter, Icons::kRemove, QRectF(g.disc), QColor::fromRgba(Theme::kCaption), 16);
        break;
    case NodePingMark::best:
        Paint::icon(*painter, Icons::kBolt, QRectF(g.disc), QColor::fromRgba(Theme::kText), 17);
        break;
    case NodePingMark::reachable:
        Paint::icon(*painter, Icons::kCheck, QRectF(g.disc), QColor::fromRgba(Theme::kPingMark), 16);
        break;
    }

    const QString name = shownName(result.profile.name, g.name, best);
    painter->setFont(nameFont());
    painter->setPen(QColor::fromRgba(Theme::kText));
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (best) {
        // The tag starts right after the drawn, possibly elided, name, measured while the name
        // font is still set.
        const int nameWidth = painter->fontMetrics().horizontalAdvance(name);
        const QRectF tag(g.name.left() + nameWidth + Theme::kPingRow.tagGap, g.name.center().y() - 8.5,
                         tagWidth(), 17);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(Theme::kBestTagFill));
        painter->drawRoundedRect(tag, 8.5, 8.5);
        painter->setFont(tagFont());
        painter->setPen(QColor::fromRgba(Theme::kBestTagText));
        painter->drawText(tag.adjusted(0.8, 0, 0, 0), Qt::AlignCenter, bestTag());
    }

    painter->setFont(addressFont());
    painter->setPen(QColor::fromRgba(Theme::kFaintText));
    painter->drawText(
        g.address, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(nodePingAddress(result), Qt::ElideRight, g.address.width()));

    // Only a reachable entry with a time uses the time font; the status words use the smaller,
    // letter-spaced font.
    const bool measured = result.status == NodePingStatus::reachable && result.latency;
    painter->setFont(measured ? timeFont() : wordFont());
    QRgb ink = Theme::kText;
    // Checking and cancelled words are muted; failed entries and reachable ones without a time
    // take the failure colour.
    if (result.status == NodePingStatus::checking || result.status == NodePingStatus::cancelled)
        ink = Theme::kCaption;
    else if (!measured)
        ink = Theme::kFailed;
    painter->setPen(QColor::fromRgba(ink));
    painter->drawText(g.cell, Qt::AlignRight | Qt::AlignVCenter, nodePingResultText(result));

    painter->restore();
}
