/*
 * Sets the application's locale, default font and a light palette built from the theme colours;
 * withAccent then lays an accent colour over the highlight and link roles.
 */
#include "ui/app_theme.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLocale>

namespace AppTheme {

void apply(QApplication& application)
{
    // The toolkit's own texts (if any appear) follow the one supported locale; the
    // program's texts are Russian and come from the views.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setFont(Fonts::text(13));

    QPalette palette;
    const QColor text = QColor::fromRgba(Theme::kText);
    palette.setColor(QPalette::Window, QColor::fromRgba(Theme::kPageBackground));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, QColor::fromRgba(Theme::kSurface));
    // AlternateBase takes the page colour rather than the surface, so alternating rows differ from
    // Base.
    palette.setColor(QPalette::AlternateBase, QColor::fromRgba(Theme::kPageBackground));
    palette.setColor(QPalette::Button, QColor::fromRgba(Theme::kSurface));
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgba(Theme::kSurface));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(Theme::kPlaceholderText));
    // The accent goes on last, with Theme::accent(0) as the starting accent.
    application.setPalette(withAccent(palette, Theme::accent(0)));
}

// The palette comes by value and the changed copy is returned, so the caller's palette stays as it
// was.
QPalette withAccent(QPalette palette, QRgb accent)
{
    const QColor colour = QColor::fromRgba(accent);
    palette.setColor(QPalette::Highlight, colour);
    // Selected text always takes kOnPrimary, whatever the accent.
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(Theme::kOnPrimary));
    palette.setColor(QPalette::Link, colour);
    return palette;
}

} // namespace AppTheme
