#pragma once

// One on/off setting of the settings page: its label, then a switch drawn at the row's
// right end. A checkable button, so the keyboard (Space, Enter) and assistive tools
// (its label as the name, its checked state) reach it as any check box. A press asks for
// the other state through the callback; the state shown is the one the page is given.

#include "ui/widgets/painted_button.h"

#include <functional>

class SettingSwitch : public PaintedButton {
    Q_OBJECT
public:
    SettingSwitch(QString label, std::function<void(bool on)> onToggled, QWidget* parent = nullptr);

    // The state as the settings hold it; a press that was not taken up is undone here.
    void setOn(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    std::function<void(bool on)> m_onToggled;
};
