#pragma once

// Every colour, radius, size and duration the views draw with, in one place. The views
// read these constants; nothing else in the window layer spells a colour.

#include <QColor>
#include <QSize>
#include <QtGlobal>
#include <array>
#include <chrono>

namespace Theme {

using std::chrono::milliseconds;

// Application palette.
inline constexpr QRgb kPrimary = 0xFF161616;
inline constexpr QRgb kOnPrimary = 0xFFFFFFFF;
inline constexpr QRgb kError = 0xFFB00020;
inline constexpr QRgb kOnError = 0xFFFFFFFF;
inline constexpr QRgb kSurface = 0xFFFFFFFF;
inline constexpr QRgb kOnSurface = 0xFF000000;
inline constexpr QRgb kPageBackground = 0xFFF2F2EF;
inline constexpr QRgb kText = 0xFF171717;

// The accent palette has a single entry; any stored index falls back into its range.
inline constexpr std::array<QRgb, 1> kAccents{0xFF161616};
constexpr QRgb accent(qint64 accentIndex)
{
    const qint64 last = static_cast<qint64>(kAccents.size()) - 1;
    return kAccents[static_cast<std::size_t>(accentIndex < 0 ? 0
                                                             : (accentIndex > last ? last : accentIndex))];
}

// Text families. "Segoe UI" and "Consolas" are Windows fonts; elsewhere Fonts maps them
// to substitutes that cover Cyrillic.
inline constexpr char kTextFamily[] = "Segoe UI";
inline constexpr char kMonoFamily[] = "Consolas";
inline constexpr char kWordmarkFamily[] = "NunitoExtraBold";

// Window and card.
inline constexpr QSize kDesignWindow{760, 580};
inline constexpr int kCardInset = 6;
inline constexpr qreal kCardRadius = 22;
inline constexpr QRgb kCardBorder = 0x1F000000;
inline constexpr QRgb kCardShadow = 0x24000000;
inline constexpr int kTopBarHeight = 72;
inline constexpr milliseconds kThemeChange{200};
inline constexpr milliseconds kPageTransition{320};
inline constexpr qreal kPageOffset = 0.012;

// Title bar.
inline constexpr QRgb kWordmarkRed = 0xFFE2342B;
inline constexpr QRgb kMinimizeButton = 0xFFFFC04D;
inline constexpr QRgb kCloseButton = 0xFFFF6259;
inline constexpr QRgb kWindowButtonBorder = 0x33000000;
inline constexpr QRgb kWindowDot = 0x59000000;
inline constexpr milliseconds kWindowButtonFill{130};
inline constexpr milliseconds kWindowButtonContent{100};
inline constexpr qreal kCapsuleRadius = 20;

// Glass panels.
inline constexpr qreal kGlassStrength = 0.3;
inline constexpr float kGlassConstant = 9.0f;
inline constexpr qreal kGlassFillWithShader = 0.30;
inline constexpr qreal kGlassFillPlain = 0.46;
inline constexpr QRgb kGlassBorder = 0x99FFFFFF;
inline constexpr QRgb kGlassShadow = 0x24000000;
inline constexpr int kGlassShadowBlur = 10;
inline constexpr int kGlassShadowOffset = 3;
inline constexpr qreal kHomeVeil = 0.10;

// Notification bar.
inline constexpr QRgb kNotificationBackground = 0xFFE4E4E0;
inline constexpr QRgb kNotificationText = 0xFF171717;
inline constexpr milliseconds kNotificationTime{4000};

// Home screen and connect pill.
inline constexpr QRgb kStatusConnected = 0xFF161616;
inline constexpr QRgb kStatusIdle = 0xFFA8A8A2;
inline constexpr QRgb kPillInk = 0xFF282823;
inline constexpr QRgb kPillInkDisabled = 0xFF777770;
inline constexpr QRgb kAccentRed = 0xFFE2342B;
inline constexpr milliseconds kPillSwap{180};
inline constexpr milliseconds kPulse{4000};

// Ping action and hourglass.
inline constexpr QRgb kPingLabel = 0xFF363631;
inline constexpr QRgb kPingLabelDisabled = 0xFFB4B4AE;
inline constexpr milliseconds kPingHover{170};
inline constexpr milliseconds kHourglassCycle{1320};
inline constexpr milliseconds kPingSymbolSwap{220};
inline constexpr milliseconds kPingLabelSwap{200};
inline constexpr QRgb kHourglassFill = 0x40FFFFFF;
inline constexpr QRgb kSandLight = 0xFFE9B86E;
inline constexpr QRgb kSandMid = 0xFFB77A37;
inline constexpr QRgb kSandDark = 0xFF875324;
inline constexpr QRgb kSandStream = 0xFFECC27D;
inline constexpr QRgb kGlassStrokeLeft = 0xFF5B5B54;
inline constexpr QRgb kGlassStrokeMid = 0xFF252521;
inline constexpr QRgb kGlassStrokeRight = 0xFF77776E;
inline constexpr QRgb kHourglassGlint = 0xAAFFFFFF;

// Settings page.
inline constexpr QRgb kImportError = 0xFFB53C2D;
inline constexpr milliseconds kSmallActionHover{130};

// Latency dialog.
inline constexpr QRgb kBestDisc = 0xFFE8E8E3;
inline constexpr QRgb kFailed = 0xFFE84A3C;
inline constexpr QSize kDialogMaximum{510, 500};

} // namespace Theme
