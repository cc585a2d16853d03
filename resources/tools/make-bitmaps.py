#!/usr/bin/env python3
"""Draws the wizard's bitmaps into resources/res/BITMAP/ as 24-bit BMP files, in the
colours of the shipped header and footer themes. Python standard library only.

  WIZARD_HEADER_TAB80 ... TAB200   step-tab strips: five images (up, disabled,
                                   pressed, selected, hot) of 80 ... 200 x 24
  PROGRESSS_*                      the progress bar's seven pictures, 1 x 10 each
  WIZARD_HEADER_BOTTOMLEFT/RIGHT   the header's bottom corner pictures
  WIZARD_FOOTER_BUTTON[_DEFAULT]   footer button glyphs: five 12 x 12 images

The bottom-left pixel of every strip is the white of the bars, which the buttons
take as their transparent colour."""
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent.parent / "res" / "BITMAP"

WHITE = (255, 255, 255)


def color(value):
    """A colour value as the themes write it (low byte red) -> (r, g, b)."""
    return (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def write_bmp(name, pixels):
    """PIXELS: rows top to bottom of (r, g, b)."""
    height = len(pixels)
    width = len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        body += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    (OUT / name).write_bytes(header + info + bytes(body))


# Header theme colours.
TAB_UP = color(12030327)
TAB_DOWN = color(11239009)
TAB_HOT = color(11305058)
TAB_BORDER = color(8409612)
TAB_LIGHT = color(13876397)
TAB_TEXT_BLUE = color(12284478)
DISABLED = (214, 214, 214)


def tab_image(width, state):
    """One step tab: a rounded-top tab with a vertical sheen and a one-pixel border."""
    height = 24
    if state == "up":
        top, bottom, border = mix(TAB_UP, WHITE, 0.55), TAB_UP, TAB_BORDER
    elif state == "disabled":
        top, bottom, border = (236, 236, 236), DISABLED, (160, 160, 160)
    elif state == "down":
        top, bottom, border = TAB_DOWN, mix(TAB_DOWN, TAB_BORDER, 0.4), TAB_BORDER
    elif state == "selected":
        top, bottom, border = WHITE, mix(WHITE, TAB_LIGHT, 0.35), TAB_TEXT_BLUE
    else:  # hot
        top, bottom, border = mix(TAB_HOT, WHITE, 0.6), TAB_HOT, TAB_BORDER
    rows = []
    for y in range(height):
        row = []
        fill = mix(top, bottom, y / (height - 1))
        for x in range(width):
            # Rounded top corners of radius 3; the gap between tabs is the bar's white.
            corner = None
            if y < 3:
                for cx in (3, width - 4):
                    if (x < 3 and cx == 3) or (x > width - 4 and cx == width - 4):
                        corner = (x - cx) ** 2 + (y - 3) ** 2
            if x == width - 1:
                row.append(WHITE)
            elif corner is not None and corner > 9:
                row.append(WHITE)
            elif corner is not None and corner > 4:
                row.append(border)
            elif y == 0 or x == 0 or x == width - 2:
                row.append(border)
            elif y == height - 1:
                row.append(WHITE if state == "selected" else border)
            else:
                row.append(fill)
        rows.append(row)
    # The bottom-left pixel names the transparent colour: the bar's white.
    rows[-1][0] = WHITE
    return rows


def strip(images):
    return [sum((img[y] for img in images), []) for y in range(len(images[0]))]


def make_tabs():
    for width in (80, 100, 120, 140, 160, 180, 200):
        images = [tab_image(width, s) for s in ("up", "disabled", "down", "selected", "hot")]
        write_bmp(f"WIZARD_HEADER_TAB{width}", strip(images))


def column(top, bottom, height=10):
    return [[mix(top, bottom, y / (height - 1))] for y in range(height)]


def make_progress():
    track_top, track_bottom = (246, 246, 246), (222, 226, 232)
    fill_top, fill_bottom = mix(color(10571799), WHITE, 0.45), color(10571799)
    edge = color(10380560)
    pictures = {
        "PROGRESSS_CONTAINEREMPTY": column(track_top, track_bottom),
        "PROGRESSS_CONTAINERLEFTEDGEEMPTY": column(mix(edge, WHITE, 0.5), mix(edge, WHITE, 0.3)),
        "PROGRESSS_CONTAINERRIGHTEDGEEMPTY": column(mix(edge, WHITE, 0.5), mix(edge, WHITE, 0.3)),
        "PROGRESSS_CONTAINERFILLED": column(fill_top, fill_bottom),
        "PROGRESSS_CONTAINERLEFTEDGEFILLED": column(mix(fill_bottom, edge, 0.5), edge),
        "PROGRESSS_CONTAINERRIGHTEDGEFILLED": column(mix(fill_bottom, edge, 0.5), edge),
        "PROGRESSS_BARRIGHTEDGE": column(WHITE, fill_top),
    }
    for name, pixels in pictures.items():
        write_bmp(name, pixels)


def make_corners():
    # The rail the tabs stand on, fading out towards the window's edges.
    size_w, size_h = 24, 28
    for name, mirrored in (("WIZARD_HEADER_BOTTOMLEFT", False), ("WIZARD_HEADER_BOTTOMRIGHT", True)):
        rows = []
        for y in range(size_h):
            row = []
            for x in range(size_w):
                inner = (size_w - 1 - x if mirrored else x) / (size_w - 1)
                if y >= size_h - 2:
                    row.append(mix(WHITE, TAB_BORDER if y == size_h - 1 else TAB_LIGHT, inner))
                else:
                    row.append(WHITE)
            rows.append(row)
        write_bmp(name, rows)


def footer_glyph(state, default):
    size = 12
    base = color(10571799) if default else color(10380560)
    tone = {"up": base, "disabled": (190, 190, 190), "down": mix(base, (0, 0, 0), 0.25),
            "selected": mix(base, (0, 0, 0), 0.25), "hot": mix(base, WHITE, 0.35)}[state]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # A right-pointing chevron.
            inside = 3 <= x <= 8 and abs(y - 5.5) <= (8.5 - x) * 0.9 and abs(y - 5.5) >= (5.5 - x) * 0.9
            row.append(tone if inside else WHITE)
        rows.append(row)
    return rows


def make_footer():
    for name, default in (("WIZARD_FOOTER_BUTTON", False), ("WIZARD_FOOTER_BUTTON_DEFAULT", True)):
        images = [footer_glyph(s, default) for s in ("up", "disabled", "down", "selected", "hot")]
        write_bmp(name, strip(images))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    make_tabs()
    make_progress()
    make_corners()
    make_footer()


if __name__ == "__main__":
    main()
