#pragma once

// A round, borderless icon button: one glyph of the icon font, a faint disc while the
// pointer (or the keyboard focus) is on it, and a tooltip that also serves as its
// accessible name and description.

#include "ui/theme.h"
#include "ui/widgets/painted_button.h"

#include <functional>

class IconButton : public PaintedButton {
    Q_OBJECT
public:
    IconButton(char16_t glyph, const QString& tooltip, std::function<void()> onPressed,
               QWidget* parent = nullptr, int diameter = Theme::kTitleBar.iconButton);

    void setGlyph(char16_t glyph, const QString& tooltip);
    char16_t glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
};
