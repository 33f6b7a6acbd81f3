#!/usr/bin/env python3
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Makes the page's caption face from Debian's Liberation Sans: a subset with
only the characters given, narrowed to the width the desktop window uses
where its own face is missing, as WOFF2, and the font's licence notice.

    make_font.py --text-file CHARS --stretch 90 --out-dir DIR

writes DIR/caption-regular.woff2, DIR/caption-bold.woff2 (the bold face holds
only the characters of --bold-text-file) and DIR/font-notice.txt.

The family is renamed: the font's licence reserves its name for unmodified
copies, and a subset narrowed like this one is a modified copy.
"""

import argparse
import pathlib
import re

from fontTools import subset
from fontTools.ttLib import TTFont

FONTS = pathlib.Path("/usr/share/fonts/truetype/liberation2")
COPYRIGHT = pathlib.Path("/usr/share/doc/fonts-liberation2/copyright")
FAMILY = "Quindle Captions"


def narrow(font, factor):
    """Scales every outline, advance, side bearing and kerning value
    horizontally, as a renderer narrows a face it has no narrow cut of."""
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.isComposite():
            for component in glyph.components:
                component.x = round(component.x * factor)
        elif glyph.numberOfContours > 0:
            glyph.coordinates.scale((factor, 1))
            glyph.coordinates.toInt()
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        advance, lsb = hmtx[name]
        lsb = glyph.xMin if hasattr(glyph, "xMin") else round(lsb * factor)
        hmtx[name] = (round(advance * factor), lsb)
    if "GPOS" in font:
        for lookup in font["GPOS"].table.LookupList.Lookup:
            for table in lookup.SubTable:
                if lookup.LookupType == 9:
                    table = table.ExtSubTable
                if table.LookupType != 2:
                    continue
                if table.Format == 1:
                    pairs = [r for s in table.PairSet for r in s.PairValueRecord]
                else:
                    pairs = [r for c in table.Class1Record for r in c.Class2Record]
                for pair in pairs:
                    for value in (getattr(pair, "Value1", None),
                                  getattr(pair, "Value2", None)):
                        if value is not None and hasattr(value, "XAdvance"):
                            value.XAdvance = round(value.XAdvance * factor)
    if "kern" in font:
        for table in font["kern"].kernTables:
            for pair in table.kernTable:
                table.kernTable[pair] = round(table.kernTable[pair] * factor)
    font["OS/2"].xAvgCharWidth = round(font["OS/2"].xAvgCharWidth * factor)


def rename(font, style):
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    full = f"{FAMILY} {style}"
    for name_id, text in ((1, FAMILY), (2, style), (3, full), (4, full),
                          (6, full.replace(" ", ""))):
        names.setName(text, name_id, 3, 1, 0x409)


def make(source, text, factor, style, out):
    font = TTFont(source)
    options = subset.Options()
    options.hinting = False
    options.layout_features = ["kern"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    # FFTM only records when the font was built; the subsetter cannot keep
    # it and would say so on every build.
    options.drop_tables += ["DSIG", "FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    narrow(font, factor)
    rename(font, style)
    font.flavor = "woff2"
    font.save(out)


def notice():
    """The Copyright and License fields of the package's copyright file."""
    text = COPYRIGHT.read_text(encoding="utf-8")
    stanza = re.search(r"^Files: \*\n(.*?)(?:\n\n|\Z)", text, re.M | re.S)
    lines = []
    for line in stanza.group(1).splitlines():
        if line.startswith(("Copyright:", "License:")):
            lines.append(line.split(":", 1)[1].strip())
        else:
            line = line[1:] if line.startswith(" ") else line
            lines.append("" if line == "." else line)
    return "\n".join(l for l in lines).strip() + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--text-file", required=True)
    parser.add_argument("--bold-text-file", required=True)
    parser.add_argument("--stretch", type=int, required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()
    out = pathlib.Path(args.out_dir)
    out.mkdir(parents=True, exist_ok=True)
    factor = args.stretch / 100
    for style, source, text_file in (
            ("Regular", "LiberationSans-Regular.ttf", args.text_file),
            ("Bold", "LiberationSans-Bold.ttf", args.bold_text_file)):
        text = pathlib.Path(text_file).read_text(encoding="utf-8")
        make(FONTS / source, text, factor, style,
             out / f"caption-{style.lower()}.woff2")
    (out / "font-notice.txt").write_text(notice(), encoding="utf-8")


if __name__ == "__main__":
    main()
