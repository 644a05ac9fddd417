#!/usr/bin/env bash
# Makes the committed pictures of the home screen from nothing but ffmpeg and ImageMagick:
#   assets/zykvorn_home.mp4          10 s seamless loop, 380 × 290, 24 fps, H.264, no audio
#   assets/zykvorn_home_poster.jpg   the loop's first frame, 1520 × 1160
#   assets/zykvorn_home_loop.gif     the same loop, small and slow, shown until the video plays
# The scene is a few pastel colour fields drifting over the page colour, with two soft
# light ribbons across them. Every motion is a whole number of turns per loop, so the last
# frame leads into the first without a seam. The fields are computed on a coarse grid and
# scaled up: they hold only soft gradients, so nothing is lost and the encode stays small.
# Needs the Debian packages ffmpeg and imagemagick. The build itself needs none of this.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

period=10 # seconds per loop
fps=24

# One colour field: r g b (0..255), centre x y (0..1), drift x y, turns per loop, phase,
# radius, opacity.
fields=(
  "246 204 182  0.18 0.22  0.10 0.07  1 0.00  0.34 0.85" # peach
  "204 198 238  0.80 0.20  0.08 0.10  1 0.35  0.36 0.80" # lavender
  "188 226 208  0.30 0.82  0.09 0.06  1 0.60  0.38 0.80" # mint
  "192 216 242  0.78 0.76  0.07 0.09  2 0.15  0.33 0.75" # sky
  "244 228 178  0.52 0.48  0.12 0.08  1 0.80  0.26 0.55" # butter
)
# One light ribbon: height (0..1), wave amplitude, waves across, turns per loop, phase,
# half width, opacity.
ribbons=(
  "0.40 0.07 1.0 1 0.00 0.030 0.55"
  "0.63 0.05 1.5 1 0.50 0.022 0.45"
)

# The ffmpeg expression of one colour channel (index 0, 1, 2) at frame time T on a grid of
# W × H; the aspect keeps the fields round.
channel() {
  local index=$1 field r g b cx cy dx dy turns phase radius opacity
  local expr="st(0,${base[$index]})"
  for field in "${fields[@]}"; do
    read -r r g b cx cy dx dy turns phase radius opacity <<<"$field"
    local colour=("$r" "$g" "$b")
    local angle="2*PI*(T*${turns}/${period}+${phase})"
    expr+=";st(1,(X/W-(${cx}+${dx}*sin(${angle})))*W/H)"
    expr+=";st(2,Y/H-(${cy}+${dy}*cos(${angle})))"
    expr+=";st(3,${opacity}*exp(-(ld(1)*ld(1)+ld(2)*ld(2))/(${radius}*${radius})))"
    expr+=";st(0,ld(0)+(${colour[$index]}-ld(0))*ld(3))"
  done
  local ribbon height amplitude waves width
  for ribbon in "${ribbons[@]}"; do
    read -r height amplitude waves turns phase width opacity <<<"$ribbon"
    expr+=";st(1,Y/H-(${height}+${amplitude}*sin(2*PI*(X/W*${waves}+T*${turns}/${period}+${phase}))))"
    expr+=";st(3,${opacity}*exp(-ld(1)*ld(1)/(${width}*${width})))"
    expr+=";st(0,ld(0)+(255-ld(0))*ld(3))"
  done
  printf '%s;ld(0)' "$expr"
}
base=(242 242 239)
scene="geq=r='$(channel 0)':g='$(channel 1)':b='$(channel 2)'"

# The loop on a coarse grid (a quarter of the video's size each way), kept losslessly;
# everything below is made from it, so the poster is exactly the video's first frame.
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=black:s=320x244:r=${fps}:d=${period},format=gbrp" \
  -vf "${scene}" -c:v ffv1 "$work/scene.mkv"

# The video: half the window's size each way. The scene holds nothing finer than its
# coarse grid, so the window's own scaling loses nothing, while every decoded frame is a
# quarter of the memory and of the decoding work. A faint fixed grain hides the steps of
# 8-bit gradients; BT.709 in video range, and marked so. Constrained Baseline, which every
# H.264 decoder plays, the small ones included. One key frame per loop; no audio track.
ffmpeg -hide_banner -loglevel error -y -i "$work/scene.mkv" \
  -vf "scale=380:290:flags=bicubic,noise=alls=2:allf=u,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" \
  -c:v libx264 -preset slower -crf 21 -profile:v baseline -g $((period * fps)) \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv \
  -an -movflags +faststart assets/zykvorn_home.mp4

# The poster: the first frame, larger, for sharp crops on dense screens.
ffmpeg -hide_banner -loglevel error -y -i "$work/scene.mkv" -frames:v 1 \
  -vf "scale=1520:1160:flags=bicubic" "$work/poster.png"
convert "$work/poster.png" -seed 7 -attenuate 0.4 +noise Uniform -quality 90 -sampling-factor 4:2:0 \
  -strip assets/zykvorn_home_poster.jpg

# The animation: small and slow (it only shows until the video plays, scaled up), with a
# palette of its own for each frame and an ordered dither, which keeps the soft gradients
# free of bands and still compresses well.
ffmpeg -hide_banner -loglevel error -y -i "$work/scene.mkv" \
  -vf "fps=6,scale=256:195:flags=bicubic,split[a][b];[a]palettegen=max_colors=64:stats_mode=single[p];[b][p]paletteuse=dither=bayer:bayer_scale=5:new=1" \
  -loop 0 assets/zykvorn_home_loop.gif

ls -l assets/zykvorn_home.mp4 assets/zykvorn_home_poster.jpg assets/zykvorn_home_loop.gif
