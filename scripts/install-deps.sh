#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zykvorn need; with
# --windows also those of the Windows cross build and its tests under wine.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev libxcb1-dev qt6-qpa-plugins libqt6opengl6-dev qt6-multimedia-dev qcoro-qt6-dev nlohmann-json3-dev libsimdjson-dev libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  curl xvfb xauth fonts-dejavu-core libgl1-mesa-dri libglx-mesa0 libegl-mesa0 xdotool
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libglib2.0-bin gsettings-desktop-schemas libkf5config-bin dbus
)

# With --windows: the cross compiler and the host Qt tools for the Windows build, and wine
# with a virtual X server to run its tests and the client.
if [[ "${1:-}" == --windows ]]; then
  packages+=(
    mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 qt6-base-dev-tools
    qt6-shadertools-dev qt6-shader-baker wine wine64 x11-apps imagemagick
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
