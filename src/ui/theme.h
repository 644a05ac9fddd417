#pragma once

// Every colour, radius, size and duration the views draw with, in one place. Colours are
// flat constants; each widget's sizes and durations are one small struct, so a widget
// reads its whole geometry from one name. Nothing else in the window layer spells a
// colour or repeats a size.

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QtGlobal>
#include <array>
#include <chrono>

namespace Theme {

using std::chrono::milliseconds;

// Application palette.
inline constexpr QRgb kPrimary = 0xFF161616;
inline constexpr QRgb kOnPrimary = 0xFFFFFFFF;
inline constexpr QRgb kSurface = 0xFFFFFFFF;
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

// The window and its inset rounded card.
struct WindowMetrics {
    QSize design{760, 580};
    QSize minimum{700, 540};
    int cardInset = 6;
    qreal cardRadius = 22;
    // The card's shadow: how far it spreads beyond the card and falls below it, and its
    // blur (a deviation, in pixels).
    qreal cardShadowSpread = 2.75;
    qreal cardShadowOffset = 1.5;
    qreal cardShadowBlur = 1.75;
    int topBarHeight = 60;
    // The page switch, and how far (a share of the page's height) its pages travel.
    milliseconds pageTransition{320};
    qreal pageOffset = 0.012;
    // A moved or resized window is reported once it has stayed put this long.
    milliseconds placementSettle{500};
};
inline constexpr WindowMetrics kWindow{};
inline constexpr QRgb kCardBorder = 0x1F000000;
inline constexpr QRgb kCardShadow = 0x24000000;
// The ring around the control that has the keyboard focus.
inline constexpr QRgb kFocusRing = 0xFF161616;
inline constexpr qreal kFocusRingWidth = 2;

// Title bar: two glass capsules at their places in the design window, the wordmark and
// the navigation button in the left one, the window buttons in the right one.
struct TitleBarMetrics {
    QPoint leftCapsuleOrigin{25, 16};
    QPoint rightCapsuleOrigin{664, 16};
    int capsuleHeight = 40;
    int rightCapsuleWidth = 72;
    QMargins leftPadding{16, 4, 4, 4};
    QMargins rightPadding{14, 11, 14, 11};
    QSize divider{13, 18};
    int iconButton = 32;
    // The glyph of an icon button, as a share of its diameter.
    qreal iconGlyph = 0.62;
    qreal wordmarkPixels = 21;
    // Tight spacing between the letters, as a logo rather than running text.
    qreal wordmarkSpacing = -0.4;
};
inline constexpr TitleBarMetrics kTitleBar{};
struct WindowButtonMetrics {
    int diameter = 18;
    qreal dotRadius = 2.6;
    qreal glyphPixels = 14;
    milliseconds fill{130};
    milliseconds content{100};
};
inline constexpr WindowButtonMetrics kWindowButton{};
inline constexpr QRgb kWordmarkRed = 0xFFE2342B;
inline constexpr QRgb kMinimizeButton = 0xFFFFC04D;
inline constexpr QRgb kCloseButton = 0xFFFF6259;
inline constexpr QRgb kWindowButtonBorder = 0x33000000;
inline constexpr QRgb kWindowDot = 0x59000000;
inline constexpr QRgb kDivider = 0x2E171717;
inline constexpr QRgb kIconButtonHover = 0x14171717;

// Glass panels of the title bar.
struct GlassMetrics {
    qreal strength = 0.3;
    float constant = 9.0f;
    qreal fillWithShader = 0.30;
    qreal fillPlain = 0.46;
    // The shadow's blur (a deviation, in pixels), how far it reaches and how far it falls.
    qreal shadowBlur = 5.5;
    int shadowReach = 20;
    int shadowOffset = 3;
};
inline constexpr GlassMetrics kGlass{};
inline constexpr QRgb kGlassBorder = 0x99FFFFFF;
inline constexpr QRgb kGlassShadow = 0x24000000;
inline constexpr qreal kHomeVeil = 0.10;

// Notification bar.
struct NotificationMetrics {
    int minHeight = 40;
    int sideMargin = 24;
    // Between the bar and the bottom of the card, or the top of what it must leave free.
    int gap = 14;
    int padding = 18;
    int verticalPadding = 11;
    qreal radius = 12;
    qreal fontPixels = 13;
    milliseconds showTime{4000};
};
inline constexpr NotificationMetrics kNotification{};
inline constexpr QRgb kNotificationBackground = 0xFFE4E4E0;
inline constexpr QRgb kNotificationText = 0xFF171717;
inline constexpr QRgb kNotificationBorder = 0x14000000;

// One turn of every spinner: the pill's and the latency rows'.
inline constexpr milliseconds kSpinnerTurn{900};

// Home screen: the connect pill.
struct PillMetrics {
    QSize size{212, 52};
    qreal mark = 18;
    qreal iconPixels = 20;
    qreal spinner = 14;
    qreal gap = 10;
    qreal dot = 7;
    qreal labelPixels = 13;
    qreal labelSpacing = 1.1;
    milliseconds swap{180};
    milliseconds pulse{4000};
    qreal pulseOpacityBase = 0.58;
    qreal pulseOpacityRange = 0.22;
    qreal pulseScaleBase = 0.94;
    qreal pulseScaleRange = 0.08;
};
inline constexpr PillMetrics kPill{};
inline constexpr QRgb kStatusConnected = 0xFF161616;
inline constexpr QRgb kStatusIdle = 0xFFA8A8A2;
inline constexpr QRgb kPillInk = 0xFF282823;
inline constexpr QRgb kPillInkDisabled = 0xFF777770;
inline constexpr QRgb kAccentRed = 0xFFE2342B;
inline constexpr QRgb kStatusText = 0xFF1C1C19;
inline constexpr QRgb kServersText = 0xFF66665F;
inline constexpr QRgb kSessionText = 0xFF4E4E48;
// A subscription's traffic and end, quieter than the servers line; the parts that call
// for attention (ended, used up, days running out) in the warning colour.
inline constexpr QRgb kSubscriptionFactsText = 0xFF8A8A83;
inline constexpr QRgb kSubscriptionWarning = 0xFFB53C2D;
inline constexpr QRgb kPillFill = 0xD9FFFFFF;
inline constexpr QRgb kPillFillBottom = 0xB3FAFAF7;
inline constexpr QRgb kPillOutline = 0x1F000000;
inline constexpr QRgb kPillPressInk = 0x1FE2342B;

// Home screen: the status lines at the dock's left.
struct StatusMetrics {
    int markBox = 16;
    qreal dotRadius = 3.5;
    qreal textGap = 6;
    qreal statusHeight = 19;
    qreal serversHeight = 18;
    qreal sessionHeight = 17;
    // The line of what the active subscription's provider says, under the servers line.
    qreal factsHeight = 15;
};
inline constexpr StatusMetrics kStatus{};

// Home dock: the panel's place in the page area, its row, its shadow and its glass.
struct DockMetrics {
    int margin = 20;
    int height = 92;
    qreal radius = 28;
    QMargins padding{20, 12, 20, 12};
    int sideWidth = 192;
    // The shadow reaches this far beyond the panel (more below it, where it falls).
    int shadowSpread = 16;
    int shadowOffset = 6;
    // The shadow's blur, a deviation in pixels (about 10 px reach on the screen).
    qreal shadowBlur = 10;
    // The backdrop is blurred at a quarter of its size: cheap, and the blur hides the steps.
    int blurDownscale = 4;
    qreal blurSigma = 2.4; // in downscaled pixels
};
inline constexpr DockMetrics kDock{};
inline constexpr QRgb kDockShadow = 0x33000000;
inline constexpr QRgb kDockTintTop = 0x99FFFFFF;
inline constexpr QRgb kDockTintBottom = 0x73F4F4EF;
inline constexpr QRgb kDockPlainTop = 0xCCFFFFFF;
inline constexpr QRgb kDockPlainBottom = 0xB3F4F4EF;
inline constexpr QRgb kDockHighlight = 0xE6FFFFFF;
inline constexpr QRgb kDockBorder = 0x99FFFFFF;

// Ping action and hourglass.
struct PingMetrics {
    qreal paddingLeft = 12;
    qreal paddingRight = 15;
    qreal gap = 8;
    qreal iconPixels = 18;
    qreal labelPixels = 11;
    qreal labelSpacing = 0.8;
    qreal resultGap = 3;
    qreal resultHeight = 14;
    int capsuleHeight = 34;
    QSize hourglass{18, 22};
    milliseconds hover{170};
    milliseconds hourglassCycle{1320};
    milliseconds symbolSwap{220};
    milliseconds labelSwap{200};
};
inline constexpr PingMetrics kPing{};
inline constexpr QRgb kPingLabel = 0xFF363631;
inline constexpr QRgb kPingLabelDisabled = 0xFFB4B4AE;
inline constexpr QRgb kHourglassFill = 0x40FFFFFF;
inline constexpr QRgb kSandLight = 0xFFE9B86E;
inline constexpr QRgb kSandMid = 0xFFB77A37;
inline constexpr QRgb kSandDark = 0xFF875324;
inline constexpr QRgb kSandStream = 0xFFECC27D;
inline constexpr QRgb kGlassStrokeLeft = 0xFF5B5B54;
inline constexpr QRgb kGlassStrokeMid = 0xFF252521;
inline constexpr QRgb kGlassStrokeRight = 0xFF77776E;
inline constexpr QRgb kHourglassGlint = 0xAAFFFFFF;
inline constexpr QRgb kPingCapsuleHover = 0x2E8C8C85;
inline constexpr QRgb kPingCapsuleBorder = 0x29000000;
inline constexpr QRgb kPingResult = 0xFF6E6E67;

// Settings page.
inline constexpr QRgb kImportError = 0xFFB53C2D;
// The page's one column: at most this wide, centred, with room around it.
struct SettingsPageMetrics {
    int columnWidth = 500;
    int sideMargin = 28;
    int topMargin = 22;
    int bottomMargin = 34;
};
inline constexpr SettingsPageMetrics kSettingsPage{};
// Captions in small letter-spaced capitals, secondary and faint text.
inline constexpr QRgb kCaption = 0xFF8A8A83;
inline constexpr QRgb kSecondaryText = 0xFF5C5C56;
inline constexpr QRgb kFaintText = 0xFF9C9C95;
inline constexpr QRgb kSettingsDivider = 0x17000000;
inline constexpr qreal kCaptionSpacing = 1.3;
// Text inputs: filled white, a thin light border that turns dark with the focus.
struct InputMetrics {
    qreal radius = 10;
    int height = 40;
};
inline constexpr InputMetrics kInput{};
inline constexpr QRgb kInputFill = 0xFFFFFFFF;
inline constexpr QRgb kInputBorder = 0xFFDADAD4;
inline constexpr QRgb kInputBorderFocused = 0xFF171717;
inline constexpr QRgb kInputHint = 0xFFA3A39C;
// A line of text that is cut with an ellipsis, with an optional icon before it.
struct ElidedLineMetrics {
    int iconSize = 17;
    int iconGap = 8;
};
inline constexpr ElidedLineMetrics kElidedLine{};
// The subscription group picker's translucent panel.
struct GroupPickerMetrics {
    qreal radius = 14;
    QMargins padding{14, 9, 8, 9};
    int spacing = 12;
    int chevronWidth = 22;
    // The refresh and remove buttons, and the "обновлено …" line under the row.
    int buttonSize = 30;
    int buttonSpacing = 2;
    int lineSpacing = 2;
};
inline constexpr GroupPickerMetrics kGroupPicker{};
inline constexpr QRgb kPanelFill = 0x9EFFFFFF;
inline constexpr QRgb kPanelBorder = 0x14000000;
// Small actions: a faint border, and a tint with a stronger border while hovered.
struct SmallActionMetrics {
    int height = 34;
    int padding = 13;
    int iconSize = 17;
    int gap = 7;
    qreal radius = 9;
    qreal border = 0.20;
    qreal borderHovered = 0.50;
    qreal tint = 0.07;
    milliseconds hover{130};
};
inline constexpr SmallActionMetrics kSmallAction{};
// The square add button: a tonal fill of its colour.
inline constexpr qreal kSquareButtonTint = 0.08;
inline constexpr qreal kSquareButtonTintHovered = 0.14;
// Domain chips.
struct ChipMetrics {
    int height = 28;
    int textPadding = 12;
    int markSize = 22;
    int markPadding = 4;
    // Between chips, across and down.
    int spacing = 8;
};
inline constexpr ChipMetrics kChip{};
inline constexpr QRgb kChipFill = 0xFFFFFFFF;
inline constexpr QRgb kChipBorder = 0xFFE0E0DA;
inline constexpr QRgb kChipRemove = 0xFF8E8E87;
inline constexpr QRgb kChipRemoveHovered = 0xFF171717;
// Thin scroll bars of the page and the dialog's list.
inline constexpr QRgb kScrollHandle = 0x2E000000;
inline constexpr QRgb kScrollHandleHovered = 0x52000000;

// Latency dialog: a panel centred in the dimmed card.
struct DialogMetrics {
    QSize maximum{510, 500};
    // The room the panel keeps to the card's edge.
    int margin = 16;
    qreal radius = 20;
    // The shadow: how far it spreads beyond the panel and falls below it, and its blur (a
    // deviation, in pixels).
    qreal shadowSpread = 10;
    qreal shadowOffset = 8;
    qreal shadowBlur = 8.5;
    int tile = 38;
    qreal tileRadius = 11;
    int iconButton = 32;
    int textButtonHeight = 34;
    // A text button is as wide as its label and this much more.
    int textButtonRoom = 30;
};
inline constexpr DialogMetrics kDialog{};
// The question before a subscription group is removed: a narrower panel of the dialog's look.
struct GroupRemovalMetrics {
    int width = 380;
    QMargins padding{22, 20, 22, 18};
    int spacing = 8;
};
inline constexpr GroupRemovalMetrics kGroupRemoval{};
inline constexpr QRgb kRemoveAction = 0xFFB53C2D;
inline constexpr QRgb kBestDisc = 0xFFE8E8E3;
inline constexpr QRgb kFailed = 0xFFE84A3C;
inline constexpr QRgb kDialogDim = 0x42101010;
inline constexpr QRgb kDialogFill = 0xFFFBFBF9;
inline constexpr QRgb kDialogBorder = 0x14000000;
inline constexpr QRgb kDialogShadow = 0x4C000000;
inline constexpr QRgb kDialogHeaderTile = 0xFFE8E8E3;
inline constexpr QRgb kDialogHover = 0x0F000000;
// Rows of the result list.
struct PingRowMetrics {
    int height = 54;
    int padding = 20;
    int resultCellWidth = 104;
    int disc = 30;
    int textGap = 12;
    int tagGap = 8;
    milliseconds spinnerFrame{33};
};
inline constexpr PingRowMetrics kPingRow{};
inline constexpr QRgb kPingDiscIdle = 0x0D000000;
inline constexpr QRgb kPingMark = 0xFF56564F;
inline constexpr QRgb kPingHairline = 0x12000000;
inline constexpr QRgb kPingSpinnerTrack = 0x1A000000;
inline constexpr QRgb kBestTagFill = 0xFF171717;
inline constexpr QRgb kBestTagText = 0xFFFFFFFF;

} // namespace Theme
