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
inline constexpr QRgb kPlaceholderText = 0xFF9A9A94;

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
inline constexpr int kTopBarHeight = 60;
inline constexpr milliseconds kThemeChange{200};
inline constexpr milliseconds kPageTransition{320};
// The ring around the control that has the keyboard focus.
inline constexpr QRgb kFocusRing = 0xFF161616;
inline constexpr qreal kFocusRingWidth = 2;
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
inline constexpr QRgb kDivider = 0x2E171717;
inline constexpr QRgb kIconButtonHover = 0x14171717;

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
inline constexpr QRgb kNotificationBorder = 0x14000000;
inline constexpr milliseconds kNotificationTime{4000};

// Home screen and connect pill.
inline constexpr QRgb kStatusConnected = 0xFF161616;
inline constexpr QRgb kStatusIdle = 0xFFA8A8A2;
inline constexpr QRgb kPillInk = 0xFF282823;
inline constexpr QRgb kPillInkDisabled = 0xFF777770;
inline constexpr QRgb kAccentRed = 0xFFE2342B;
inline constexpr milliseconds kPillSwap{180};
inline constexpr milliseconds kPulse{4000};
inline constexpr milliseconds kSpinnerTurn{900};
inline constexpr QRgb kStatusText = 0xFF1C1C19;
inline constexpr QRgb kServersText = 0xFF66665F;
inline constexpr QRgb kSessionText = 0xFF4E4E48;
inline constexpr QRgb kPillFill = 0xD9FFFFFF;
inline constexpr QRgb kPillFillBottom = 0xB3FAFAF7;
inline constexpr QRgb kPillOutline = 0x1F000000;
inline constexpr QRgb kPillPressInk = 0x1FE2342B;
inline constexpr QSize kPillSize{212, 52};
inline constexpr qreal kPulseOpacityBase = 0.58;
inline constexpr qreal kPulseOpacityRange = 0.22;
inline constexpr qreal kPulseScaleBase = 0.94;
inline constexpr qreal kPulseScaleRange = 0.08;

// Home dock: the panel's place in the page area, its row and its glass.
inline constexpr int kDockMargin = 20;
inline constexpr int kDockHeight = 92;
inline constexpr qreal kDockRadius = 28;
inline constexpr int kDockPaddingHorizontal = 20;
inline constexpr int kDockPaddingVertical = 12;
inline constexpr int kDockSideWidth = 192;
// The shadow reaches this far beyond the panel (more below it, where it falls).
inline constexpr int kDockShadowSpread = 16;
inline constexpr int kDockShadowOffset = 6;
inline constexpr QRgb kDockShadow = 0x33000000;
// The backdrop is blurred at a quarter of its size: cheap, and the blur hides the steps.
inline constexpr int kDockBlurDownscale = 4;
inline constexpr qreal kDockBlurSigma = 2.4; // in downscaled pixels
inline constexpr QRgb kDockTintTop = 0x99FFFFFF;
inline constexpr QRgb kDockTintBottom = 0x73F4F4EF;
inline constexpr QRgb kDockPlainTop = 0xCCFFFFFF;
inline constexpr QRgb kDockPlainBottom = 0xB3F4F4EF;
inline constexpr QRgb kDockHighlight = 0xE6FFFFFF;
inline constexpr QRgb kDockBorder = 0x99FFFFFF;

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
inline constexpr QSize kHourglassBox{18, 22};
inline constexpr QRgb kPingCapsuleHover = 0x2E8C8C85;
inline constexpr QRgb kPingCapsuleBorder = 0x29000000;
inline constexpr QRgb kPingResult = 0xFF6E6E67;
inline constexpr int kPingCapsuleHeight = 34;

// Settings page.
inline constexpr QRgb kImportError = 0xFFB53C2D;
inline constexpr milliseconds kSmallActionHover{130};
// The page's one column: at most this wide, centred, with room around it.
inline constexpr int kSettingsColumnWidth = 500;
inline constexpr int kSettingsSideMargin = 28;
inline constexpr int kSettingsTopMargin = 22;
inline constexpr int kSettingsBottomMargin = 34;
// Captions in small letter-spaced capitals, secondary and faint text.
inline constexpr QRgb kCaption = 0xFF8A8A83;
inline constexpr QRgb kSecondaryText = 0xFF5C5C56;
inline constexpr QRgb kFaintText = 0xFF9C9C95;
inline constexpr QRgb kSettingsDivider = 0x17000000;
inline constexpr qreal kCaptionSpacing = 1.3;
// Text inputs: filled white, a thin light border that turns dark with the focus.
inline constexpr QRgb kInputFill = 0xFFFFFFFF;
inline constexpr QRgb kInputBorder = 0xFFDADAD4;
inline constexpr QRgb kInputBorderFocused = 0xFF171717;
inline constexpr QRgb kInputHint = 0xFFA3A39C;
inline constexpr qreal kInputRadius = 10;
inline constexpr int kInputHeight = 40;
// The subscription group picker's translucent panel.
inline constexpr QRgb kPanelFill = 0x9EFFFFFF;
inline constexpr QRgb kPanelBorder = 0x14000000;
inline constexpr qreal kPanelRadius = 14;
// Small actions: a faint border, and a tint with a stronger border while hovered.
inline constexpr qreal kSmallActionRadius = 9;
inline constexpr qreal kSmallActionBorder = 0.20;
inline constexpr qreal kSmallActionBorderHovered = 0.50;
inline constexpr qreal kSmallActionTint = 0.07;
// The square add button: a tonal fill of its colour.
inline constexpr qreal kSquareButtonTint = 0.08;
inline constexpr qreal kSquareButtonTintHovered = 0.14;
// Domain chips.
inline constexpr QRgb kChipFill = 0xFFFFFFFF;
inline constexpr QRgb kChipBorder = 0xFFE0E0DA;
inline constexpr QRgb kChipRemove = 0xFF8E8E87;
inline constexpr QRgb kChipRemoveHovered = 0xFF171717;
inline constexpr int kChipHeight = 28;
inline constexpr int kChipSpacing = 8;
// Thin scroll bars of the page and the dialog's list.
inline constexpr QRgb kScrollHandle = 0x2E000000;
inline constexpr QRgb kScrollHandleHovered = 0x52000000;

// Latency dialog.
inline constexpr QRgb kBestDisc = 0xFFE8E8E3;
inline constexpr QRgb kFailed = 0xFFE84A3C;
inline constexpr QSize kDialogMaximum{510, 500};
// The page behind the dialog is dimmed; the dialog keeps this much room to the card's edge.
inline constexpr QRgb kDialogDim = 0x42101010;
inline constexpr int kDialogMargin = 16;
inline constexpr QRgb kDialogFill = 0xFFFBFBF9;
inline constexpr QRgb kDialogBorder = 0x14000000;
inline constexpr QRgb kDialogShadow = 0x05000000;
inline constexpr qreal kDialogRadius = 20;
inline constexpr QRgb kDialogHeaderTile = 0xFFE8E8E3;
inline constexpr QRgb kDialogHover = 0x0F000000;
// Rows of the result list.
inline constexpr int kPingRowHeight = 54;
inline constexpr int kPingResultCellWidth = 104;
inline constexpr int kPingDisc = 30;
inline constexpr QRgb kPingDiscIdle = 0x0D000000;
inline constexpr QRgb kPingMark = 0xFF56564F;
inline constexpr QRgb kPingHairline = 0x12000000;
inline constexpr QRgb kPingSpinnerTrack = 0x1A000000;
inline constexpr QRgb kBestTagFill = 0xFF171717;
inline constexpr QRgb kBestTagText = 0xFFFFFFFF;
inline constexpr milliseconds kSpinnerFrame{33};

} // namespace Theme
