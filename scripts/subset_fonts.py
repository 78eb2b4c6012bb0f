"""Subsets web fonts to the window's characters and writes them as TrueType files.

Usage: subset_fonts.py OUT_DIR SOURCE.woff2=NAME.ttf ...

Every text the window draws uses only these code points; the fonts are drawn from memory with
no fallback font, so the check at the end insists that each file maps exactly this set.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

CODE_POINTS = sorted(
    set(range(0x20, 0x7F))
    | {0xA0, 0xAB, 0xB0, 0xB1, 0xB5, 0xB7, 0xBB}
    | set(range(0xC0, 0x100))
    | {0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E}
    | {0x2039, 0x203A, 0x2192, 0x2212}
)
assert len(CODE_POINTS) == 178, len(CODE_POINTS)


def make(source, target):
    options = subset.Options()
    options.hinting = False          # drawn as outlines, never hinted
    options.layout_features = []    # the window lays text out glyph by glyph, no shaping
    options.name_IDs = ["*"]         # keep the copyright and licence records
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_bounds = True
    font = TTFont(source)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CODE_POINTS)
    subsetter.subset(font)
    font.flavor = None               # plain TrueType for FreeType and CoreText alike
    rename(font)
    font.save(target)


# The licence reserves the name "Plex" for the original fonts; a subset is a modified version
# and so carries a name of its own. The copyright and licence records stay as they are.
RENAMED_IDS = (1, 3, 4, 6, 16, 17, 18, 21, 22)


def rename(font):
    for record in font["name"].names:
        if record.nameID not in RENAMED_IDS:
            continue
        text = record.toUnicode()
        text = text.replace("IBM Plex", "Tavrin").replace("IBMPlex", "Tavrin").replace("Plex", "Tavrin")
        record.string = text


def check(path):
    font = TTFont(path)
    mapped = set(font.getBestCmap())
    wanted = set(CODE_POINTS)
    if mapped != wanted:
        raise SystemExit(f"{path}: missing {sorted(map(hex, wanted - mapped))}, "
                         f"extra {sorted(map(hex, mapped - wanted))}")
    head, hhea = font["head"], font["hhea"]
    if (head.unitsPerEm, hhea.ascent, hhea.descent) != (1000, 1025, -275):
        raise SystemExit(f"{path}: metrics changed: {head.unitsPerEm} {hhea.ascent} {hhea.descent}")
    for record in font["name"].names:
        if record.nameID in RENAMED_IDS and "Plex" in record.toUnicode():
            raise SystemExit(f"{path}: name record {record.nameID} still says {record.toUnicode()!r}")
    print(f"{os.path.basename(path)}: {os.path.getsize(path)} bytes, {len(mapped)} code points")


def main(argv):
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for pair in argv[2:]:
        source, name = pair.split("=")
        target = os.path.join(out_dir, name)
        make(source, target)
        check(target)


if __name__ == "__main__":
    main(sys.argv)
