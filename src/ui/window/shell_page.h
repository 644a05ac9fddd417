#pragma once

// A page of the window (the home screen or the settings page). The shell creates a page
// when it is switched to and destroys it when it is left; in between it hands the page
// the controller's values whenever they differ from the last ones.

#include "ui/window/shell_inputs.h"

#include <QWidget>

class BackdropSource;

class ShellPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void apply(const ShellInputs& inputs) = 0;
    // The full-window background behind the page, while there is one (the home screen's
    // video background); pages that blur what lies behind them read its frame.
    virtual void setBackground(BackdropSource* background) { Q_UNUSED(background); }
    // How much of its bottom the page needs free of anything laid over it (the window's
    // messages): the home screen's dock.
    virtual int bottomClearance() const { return 0; }
    // How much of the page's bottom the window's message covers now (0 when none shows): a
    // page whose controls reach down there moves them out from under it.
    virtual void setBottomCovered(int pixels) { Q_UNUSED(pixels); }
    // Whether anyone can see the window: when not, the page stops what it animates and
    // takes it up again where it stopped.
    virtual void setExposed(bool exposed) { Q_UNUSED(exposed); }
    // Where the keyboard starts on this page when it was opened from the keyboard; nullptr
    // leaves the focus where it is.
    virtual QWidget* firstInput() const { return nullptr; }
};
