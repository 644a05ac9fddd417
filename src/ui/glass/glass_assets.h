#pragma once

// The assets the glass panels are drawn from.

inline constexpr char kGlassShaderAsset[] = "shaders/liquid_glass.frag";
inline constexpr char kHomePosterAsset[] = "assets/zykvorn_home_poster.jpg";
