#!/usr/bin/python3
"""Builds the app's icon font "fontello": chosen glyphs of a freely licensed icon font
(Fork Awesome, SIL OFL 1.1) moved to the private-use code points the screens write."""
import sys

from fontTools.ttLib import TTFont
from fontTools.subset import Subsetter, Options

# code point -> glyph name in the source font
GLYPHS = {
    0xE813: "star",          # FontelloButton's default
    0xE889: "sliders",       # filters
    0xE826: "times",         # close
    0xE806: "money",         # coin
    0xE817: "video-camera",  # camera
    0xE80C: "phone",         # call
    0xE805: "magic",         # magic drawing
    0xE859: "bolt",          # energy
    0xE825: "chevron-left",  # back
    0xE848: "bars",          # drawer
    0xE800: "check",
    0xE801: "heart",
    0xE802: "user",
    0xE803: "cog",
    0xE804: "search",
    0xE807: "gift",
    0xE808: "comment",
    0xE809: "diamond",
    # the room bar's buttons, which the overflow menu names
    0xE849: "refresh",       # switch camera
    0xE871: "flag",          # report
    0xE852: "fire",          # add effect
    0xE821: "phone",         # call
    0xE86B: "user-times",    # disable the interlocutor
    0xE846: "bell",          # allow calls
    0xE845: "bell-slash",    # block calls
    0xE82F: "volume-up",     # unmute
    0xE830: "volume-off",    # mute
    0xE87F: "share-alt",     # share broadcast
    0xE888: "filter",        # filter toggle
    0xE868: "star",          # followed
    0xE867: "star-o",        # not followed
    0xE88B: "diamond",       # VIP broadcaster
    0xE8A0: "mars",          # men
    0xE8A1: "venus",         # women
    0xE874: "user-circle",   # the own user sheet's star place
}


def main(src, out):
    font = TTFont(src)
    order = font.getGlyphOrder()
    missing = [n for n in GLYPHS.values() if n not in order]
    if missing:
        sys.exit("glyphs missing from %s: %s" % (src, ", ".join(missing)))

    options = Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    subsetter = Subsetter(options)
    subsetter.populate(glyphs=list(GLYPHS.values()))
    subsetter.subset(font)

    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap = {cp: name for cp, name in GLYPHS.items()}
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 4, 16):
            names.setName("fontello", record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName("fontello-Regular", record.nameID, record.platformID, record.platEncID,
                          record.langID)
    font.save(out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_fontello.py SOURCE.ttf OUT.ttf")
    main(sys.argv[1], sys.argv[2])
