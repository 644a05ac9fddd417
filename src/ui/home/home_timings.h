#pragma once

// The durations of the home screen's animations. The views take them as one value so
// tests can run them short instead of waiting.

#include "ui/theme.h"

#include <chrono>

struct HomeTimings {
    std::chrono::milliseconds pillSwap = Theme::kPillSwap;
    std::chrono::milliseconds pulse = Theme::kPulse;
    std::chrono::milliseconds spinnerTurn = Theme::kSpinnerTurn;
    std::chrono::milliseconds hourglassCycle = Theme::kHourglassCycle;
    std::chrono::milliseconds pingSymbolSwap = Theme::kPingSymbolSwap;
    std::chrono::milliseconds pingLabelSwap = Theme::kPingLabelSwap;
    std::chrono::milliseconds pingHover = Theme::kPingHover;
};
