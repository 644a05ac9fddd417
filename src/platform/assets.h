#pragma once

// The application's assets (the core, shaders, pictures, fonts), read through one
// accessor. They are installed beside the executable; tests point the root elsewhere.

#include <QByteArray>
#include <QString>

namespace Assets {

// The window's own assets, by key.
inline constexpr char kGlassShader[] = "shaders/liquid_glass.frag";
inline constexpr char kHomePoster[] = "assets/zykvorn_home_poster.jpg";
inline constexpr char kHomeAnimation[] = "assets/zykvorn_home_loop.gif";
inline constexpr char kHomeVideo[] = "assets/zykvorn_home.mp4";
inline constexpr char kWindowIcon[] = "assets/zykvorn_icon.ico";
inline constexpr char kWordmarkFont[] = "assets/fonts/NunitoExtraBold.ttf";
inline constexpr char kIconFont[] = "assets/fonts/MaterialIconsRound.ttf";

// The folder that holds "assets/" and "shaders/": the executable's folder unless set.
QString root();
void setRoot(const QString& folder);

// The file of an asset key such as "assets/zykvorn_home_poster.jpg".
QString path(const QString& key);

// Reads the whole asset; on failure returns false and sets the platform's text.
bool read(const QString& key, QByteArray* bytes, QString* error);

} // namespace Assets
