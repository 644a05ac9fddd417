#!/usr/bin/env bash
# Makes the committed font assets from the npm registry's fontsource packages:
#   assets/fonts/NunitoExtraBold.ttf    Nunito weight 800, latin + cyrillic, family "NunitoExtraBold"
#   assets/fonts/MaterialIconsRound.ttf the rounded Material icons
#   src/ui/icons.h                      the code points of the glyphs the views use, read from the font
# Needs npm and Debian's fonttools, python3-brotli (WOFF2). The build itself needs none of this.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent @fontsource/nunito@5.3.0 @fontsource/material-icons-round@5.3.0 >/dev/null)
for archive in "$work"/*.tgz; do
  name=$(basename "$archive" .tgz)
  mkdir -p "$work/$name" && tar xzf "$archive" -C "$work/$name"
done
nunito="$work/fontsource-nunito-5.3.0/package"
icons="$work/fontsource-material-icons-round-5.3.0/package"

cp "$nunito/LICENSE" assets/fonts/NunitoExtraBold-LICENSE.txt
cp "$icons/LICENSE" assets/fonts/MaterialIconsRound-LICENSE.txt

/usr/bin/python3 - "$nunito" "$icons" <<'PY'
import sys
from fontTools.ttLib import TTFont
from fontTools import merge

nunito, icons = sys.argv[1], sys.argv[2]

def to_ttf(source, target):
    font = TTFont(source)
    font.flavor = None
    font.save(target)

parts = []
for subset in ("latin", "cyrillic"):
    target = f"/tmp/nunito-{subset}.ttf"
    to_ttf(f"{nunito}/files/nunito-{subset}-800-normal.woff2", target)
    parts.append(target)
font = merge.Merger().merge(parts)

family = "NunitoExtraBold"
names = font["name"]
for record in list(names.names):
    if record.nameID in (16, 17):
        names.removeNames(nameID=record.nameID)
for name_id, text in ((1, family), (2, "Regular"), (3, family + "-Regular"), (4, family),
                      (6, family)):
    names.setName(text, name_id, 3, 1, 0x409)
    names.setName(text, name_id, 1, 0, 0)
font.save("assets/fonts/NunitoExtraBold.ttf")

font = TTFont(f"{icons}/files/material-icons-round-latin-400-normal.woff2")
font.flavor = None
font.save("assets/fonts/MaterialIconsRound.ttf")

# Glyphs are named after the icons; the header maps the names the views use to code points.
wanted = ["tune", "arrow_back", "remove", "close", "power_settings_new", "speed", "bolt",
          "check", "check_circle", "lock", "vpn_key", "arrow_downward", "add", "checklist", "refresh",
          "delete_outline"]
codes = {}
for code, glyph in font.getBestCmap().items():
    codes.setdefault(glyph, code)
with open("src/ui/icons.h", "w") as out:
    out.write("#pragma once\n\n// Code points of the rounded Material icons the views draw, as the committed font maps\n"
              "// them. Written by scripts/make-fonts.sh.\n\n#include <QChar>\n\nnamespace Icons {\n\n"
              "inline constexpr char kFamily[] = \"Material Icons Round\";\n\n")
    for name in wanted:
        camel = "".join(part.capitalize() for part in name.split("_"))
        out.write(f"inline constexpr char16_t k{camel} = 0x{codes[name]:04X};\n")
    out.write("\n} // namespace Icons\n")
PY
echo "fonts written to assets/fonts, code points to src/ui/icons.h"
