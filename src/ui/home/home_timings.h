#pragma once

// The durations of the home screen's animations. The views take them as one value so
// tests can run them short instead of waiting.

#include "ui/theme.h"

#include <chrono>

struct HomeTimings {
    std::chrono::milliseconds pillSwap = Theme::kPill.swap;
    std::chrono::milliseconds pulse = Theme::kPill.pulse;
    std::chrono::milliseconds spinnerTurn = Theme::kSpinnerTurn;
    std::chrono::milliseconds hourglassCycle = Theme::kPing.hourglassCycle;
    std::chrono::milliseconds pingSymbolSwap = Theme::kPing.symbolSwap;
    std::chrono::milliseconds pingLabelSwap = Theme::kPing.labelSwap;
    std::chrono::milliseconds pingHover = Theme::kPing.hover;
};
