#pragma once

// Code points of the rounded Material icons the views draw, as the committed font maps
// them. Written by scripts/make-fonts.sh.

#include <QChar>

namespace Icons {

inline constexpr char kFamily[] = "Material Icons Round";

inline constexpr char16_t kTune = 0xE429;
inline constexpr char16_t kArrowBack = 0xE5C4;
inline constexpr char16_t kRemove = 0xE15B;
inline constexpr char16_t kClose = 0xE5CD;
inline constexpr char16_t kPowerSettingsNew = 0xE8AC;
inline constexpr char16_t kSpeed = 0xE9E4;
inline constexpr char16_t kBolt = 0xEA0B;
inline constexpr char16_t kCheck = 0xE5CA;
inline constexpr char16_t kCheckCircle = 0xE86C;
inline constexpr char16_t kLock = 0xE897;
inline constexpr char16_t kVpnKey = 0xE0DA;
inline constexpr char16_t kArrowDownward = 0xE5DB;
inline constexpr char16_t kAdd = 0xE145;
inline constexpr char16_t kChecklist = 0xE6B1;
inline constexpr char16_t kRefresh = 0xE5D5;
inline constexpr char16_t kDeleteOutline = 0xE92E;

} // namespace Icons
