#pragma once

// How the client and the glass helper program work together. The client names on the
// helper's command line every image it lacks, the helper draws them into those files and
// exits:
//     zykvorn-glass SHADER_FILE POSTER_FILE {WIDTH HEIGHT ORIGIN_X ORIGIN_Y PIXEL_RATIO FILE}...
// one group per image: a panel's logical size, its top-left corner in the 760 × 580
// backdrop, the screen's pixel ratio and the file to write. A file holds nothing but the
// image's premultiplied ARGB32 pixels in the machine's byte order, rows top first, so its
// length is pixelSize() width × height × 4 bytes; it is written whole or not at all. The
// helper exits with 0 once every file is written; otherwise it prints the reason as one
// line on standard output and exits with 1.

#include <QSize>
#include <QSizeF>

namespace GlassProtocol {

inline constexpr char kProgram[] = "zykvorn-glass";
inline constexpr int kFieldsPerImage = 6;
// Part of every cached image's name: raise it when the helper draws differently from the
// same shader, poster and uniforms, so that no image of the old drawing is shown.
inline constexpr char kDrawingVersion[] = "1";

// The image of a panel of this logical size at this pixel ratio, in pixels.
inline QSize pixelSize(QSize size, double devicePixelRatio)
{
    return (QSizeF(size) * devicePixelRatio).toSize();
}

// Whether the helper draws such a panel: not empty, and no larger than a screen.
inline bool drawable(QSize size, double devicePixelRatio)
{
    constexpr int kLargestSide = 4096;
    if (!(devicePixelRatio > 0 && devicePixelRatio <= 8) || size.isEmpty() || size.width() > kLargestSide ||
        size.height() > kLargestSide)
        return false;
    const QSize pixels = pixelSize(size, devicePixelRatio);
    return !pixels.isEmpty() && pixels.width() <= kLargestSide && pixels.height() <= kLargestSide;
}

} // namespace GlassProtocol
