#!/usr/bin/env python3
"""Writes a copy of a font with some OpenType features made its default.

Qt 6.4 cannot switch font features on, so the build bakes the ones the kit's
text styles need into the shipped files: each character whose glyph a
feature's single substitutions replace is mapped straight to the replacement.
Only single substitutions (GSUB lookup type 1, also inside extension lookups)
are frozen; other lookup types of a feature are left as they are.

  freeze_font_features.py --features tnum [--family "Inter Tabular"] IN OUT

With --family the copy gets that family name (and the matching PostScript
names), so it can be registered beside the original.
"""

import argparse
import sys

from fontTools.ttLib import TTFont


def _feature_lookups(gsub, tag):
    """Lookup indexes of every feature record with this tag."""
    found = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == tag:
            found.update(record.Feature.LookupListIndex)
    return found


def _single_mappings(lookup):
    """The glyph-to-glyph mappings of a lookup's single substitutions."""
    subtables = []
    for sub in lookup.SubTable:
        if lookup.LookupType == 7:
            if sub.ExtensionLookupType != 1:
                continue
            sub = sub.ExtSubTable
        elif lookup.LookupType != 1:
            continue
        subtables.append(sub.mapping)
    return subtables


def freeze(font, features):
    """Remaps the cmap through the features' single substitutions; returns
    how many characters now map elsewhere, and the features not present."""
    if "GSUB" not in font:
        return 0, list(features)
    gsub = font["GSUB"].table
    # Lookups apply in the lookup list's order, whatever the features' order
    # (so "tnum" then "ss01" gives the open tabular figures).
    lookups = set()
    missing = []
    for tag in features:
        found = _feature_lookups(gsub, tag)
        if not found:
            missing.append(tag)
        lookups.update(found)
    steps = []
    for index in sorted(lookups):
        steps.extend(_single_mappings(gsub.LookupList.Lookup[index]))
    changed = 0
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code, glyph in list(table.cmap.items()):
            new = glyph
            for mapping in steps:
                # A subtable covers a glyph once; the first that does wins.
                new = mapping.get(new, new)
            if new != glyph:
                table.cmap[code] = new
                changed += 1
    return changed, missing


def rename(font, family):
    """Gives the copy its own family name in every name record that has the
    old one, and PostScript names without spaces."""
    names = font["name"]
    old = (names.getDebugName(16) or names.getDebugName(1) or "").strip()
    if not old:
        raise SystemExit("font has no family name")
    old_ps = old.replace(" ", "")
    new_ps = family.replace(" ", "")
    for record in names.names:
        if record.nameID not in (1, 3, 4, 6, 16, 18, 21):
            continue
        text = record.toUnicode()
        if record.nameID == 6:
            text = text.replace(old_ps, new_ps, 1)
        elif record.nameID == 3:
            text = text.replace(old_ps, new_ps)
        elif text.startswith(old):
            text = family + text[len(old):]
        else:
            continue
        record.string = text


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--features", required=True,
                        help="comma-separated feature tags")
    parser.add_argument("--family", help="family name of the copy")
    parser.add_argument("source")
    parser.add_argument("target")
    args = parser.parse_args(argv)
    features = [t for t in args.features.split(",") if t]
    font = TTFont(args.source)
    changed, missing = freeze(font, features)
    if missing:
        raise SystemExit(f"{args.source}: no feature {', '.join(missing)}")
    if changed == 0:
        raise SystemExit(f"{args.source}: {args.features} changes no character")
    if args.family:
        rename(font, args.family)
    font.save(args.target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
