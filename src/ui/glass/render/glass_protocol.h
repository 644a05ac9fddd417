#pragma once

// What the client and the glass helper program say to each other over the helper's
// standard input and output.
//
// The helper is started with two arguments, the shader file and the poster file. Its
// first line on standard output is "ready" once it can draw, or "error <reason>" before
// it exits. Each request is one line on standard input:
//     <width> <height> <origin x> <origin y> <pixel ratio>
// (a panel's logical size, its top-left corner in the 760 × 580 backdrop, the screen's
// pixel ratio), answered in order by one reply:
//     image <pixel width> <pixel height>
// followed by width × height × 4 bytes of premultiplied ARGB32 pixels, rows top first;
// "image 0 0" when that panel cannot be drawn. The helper exits when its standard input
// is closed.

#include <QByteArray>

namespace GlassProtocol {

inline constexpr char kProgram[] = "zykvorn-glass";
inline constexpr QByteArrayView kReady = "ready";
inline constexpr QByteArrayView kError = "error ";
inline constexpr QByteArrayView kImage = "image ";

} // namespace GlassProtocol
