"""Helper of the terminal picture test, with the standard library only.

  terminal_x11.py compare SCREEN_XWD X Y CELL_W CELL_H PNG DUMP
      Compares the terminal's picture of the graphics screen, read back from
      the X server's screen (the XWD file of Xvfb -fbdir), with the headless
      PNG of the same screen. The 80x30 cells of CELL_W x CELL_H pixels begin
      at X, Y (give or take a few pixels, which are searched). Every white
      pixel of the PNG outside a printed text cell (the DUMP's attributes)
      must show within one screen pixel, and the picture must stand there at
      all: most pixels of the blue field show blue (some fall on a widened
      line). Exit 0 if so.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from window_x11 import read_png, read_xwd  # noqa: E402

WHITE = (255, 255, 255)
BLUE = (0, 0, 170)


def printed_cells(dump):
    """The (row, column) cells, 0-based, where text was printed."""
    lines = Path(dump).read_text(encoding="utf-8").splitlines()
    attrs = lines[lines.index("attrs") + 1:]
    cells = set()
    for row, line in enumerate(attrs[:30]):
        for column in range(80):
            if line[2 * column:2 * column + 2] != "--":
                cells.add((row, column))
    return cells


def close(got, want, tolerance=60):
    # Sixel colours are given in percent: 170 comes back as 168.
    return all(abs(g - w) <= tolerance for g, w in zip(got, want))


def near(pixel, x, y, want):
    return any(close(pixel(x + dx, y + dy), want) for dy in (-1, 0, 1) for dx in (-1, 0, 1))


def compare(arguments):
    fb, x0, y0, cell_w, cell_h = arguments[0], *map(int, arguments[1:5])
    png, dump = arguments[5], arguments[6]
    width, height, expected = read_png(png)
    screen_w, screen_h, pixel = read_xwd(fb)
    printed = printed_cells(dump)
    area_w, area_h = 80 * cell_w, 30 * cell_h

    def free(x, y):
        return (y // 16, x // 8) not in printed

    whites = [(x, y) for y in range(height) for x in range(width)
              if expected[y][x] == WHITE and free(x, y)]
    blues = [(x, y) for y in range(0, height, 7) for x in range(0, width, 7)
             if expected[y][x] == BLUE and free(x, y)]

    def at(x, y, ox, oy):
        return ox + x * area_w // width, oy + y * area_h // height

    # Where the picture stands: the offset at which most white pixels fall
    # on white; there, the blue field must show blue.
    best = None
    for oy in range(y0 - 4, y0 + 5):
        for ox in range(x0 - 4, x0 + 5):
            if ox < 1 or oy < 1 or ox + area_w >= screen_w or oy + area_h >= screen_h:
                continue
            hits = sum(1 for x, y in whites[::5] if close(pixel(*at(x, y, ox, oy)), WHITE))
            if best is None or hits > best[0]:
                best = (hits, ox, oy)
    if best is None:
        print("the cell area lies off the screen")
        return 1
    _, ox, oy = best
    blue = sum(1 for x, y in blues if close(pixel(*at(x, y, ox, oy)), BLUE))
    if blue < 0.8 * len(blues):
        print(f"no picture at {area_w}x{area_h}+{ox}+{oy}: {blue} of {len(blues)} "
              "blue samples show blue")
        return 1
    _, ox, oy = best
    missing = [(x, y) for x, y in whites if not near(pixel, *at(x, y, ox, oy), WHITE)]
    if missing:
        print(f"{len(missing)} of {len(whites)} white pixels are missing at "
              f"{area_w}x{area_h}+{ox}+{oy}; first at {missing[:5]}")
        return 1
    print(f"all {len(whites)} white pixels show at {area_w}x{area_h}+{ox}+{oy}")
    return 0


def compare_cells(arguments):
    fb, x0, y0, cell_w, cell_h = arguments[0], *map(int, arguments[1:5])
    png, dump = arguments[5], arguments[6]
    width, height, expected = read_png(png)
    screen_w, screen_h, pixel = read_xwd(fb)
    printed = printed_cells(dump)
    wires, fields = [], []
    for row in range(height // 16):
        for column in range(width // 8):
            if (row, column) in printed:
                continue
            cell = [expected[y][x] for y in range(16 * row, 16 * row + 16)
                    for x in range(8 * column, 8 * column + 8)]
            if WHITE in cell:
                wires.append((row, column))
            elif all(colour == BLUE for colour in cell):
                fields.append((row, column))

    def whites(ox, oy, row, column):
        return sum(1 for y in range(cell_h) for x in range(cell_w)
                   if close(pixel(ox + column * cell_w + x, oy + row * cell_h + y), WHITE, 40))

    def blue(ox, oy, row, column):
        # The terminal's own blue where it keeps to its 16 colours (xterm's
        # is 0,0,238).
        red, green, blue_ = pixel(ox + column * cell_w + cell_w // 2, oy + row * cell_h + cell_h // 2)
        return blue_ >= 120 and red < 80 and green < 80

    # Where the cells stand: the offset, within a few pixels, at which most
    # cells of the drawing show white.
    best = None
    for oy in range(y0 - 4, y0 + 5):
        for ox in range(x0 - 4, x0 + 5):
            if ox < 0 or oy < 0 or ox + 80 * cell_w > screen_w or oy + 30 * cell_h > screen_h:
                continue
            hits = sum(1 for row, column in wires[::3] if whites(ox, oy, row, column) >= 2)
            if best is None or hits > best[0]:
                best = (hits, ox, oy)
    if best is None:
        print("the cell area lies off the screen")
        return 1
    _, ox, oy = best
    shown = sum(1 for row, column in fields if blue(ox, oy, row, column))
    if shown < 0.95 * len(fields):
        print(f"no symbols picture at +{ox}+{oy}: {shown} of {len(fields)} field cells show blue")
        return 1
    # A glyph's antialiased edge is not a line: at least two white pixels.
    missing = [(row, column) for row, column in wires if whites(ox, oy, row, column) < 2]
    if missing:
        print(f"{len(missing)} of {len(wires)} cells of the drawing show no white at "
              f"+{ox}+{oy}; first (row, column) at {missing[:5]}")
        return 1
    print(f"all {len(wires)} cells of the drawing show white, {shown} of {len(fields)} "
          f"field cells blue, at +{ox}+{oy}")
    return 0


def compare_pane(arguments):
    png, dump, pane, top, left = arguments[0], arguments[1], arguments[2], *map(int, arguments[3:5])
    width, height, expected = read_png(png)
    printed = printed_cells(dump)
    lines = Path(pane).read_text(encoding="utf-8").splitlines()
    lost, noise, foreign, drawn = [], [], [], 0
    for row in range(height // 16):
        line = lines[top + row] if top + row < len(lines) else ""
        line = line.ljust(left + 80)
        for column in range(width // 8):
            if (row, column) in printed:
                continue
            cell = [expected[y][x] for y in range(16 * row, 16 * row + 16)
                    for x in range(8 * column, 8 * column + 8)]
            most = max(set(cell), key=cell.count)
            character = line[left + column]
            has_drawing = any(colour != most for colour in cell)
            drawn += has_drawing
            if has_drawing and character == " ":
                lost.append((row, column))
            if not has_drawing and character != " ":
                noise.append((row, column))
            if character != " " and not ("\u2580" <= character <= "\u259f"
                                         and not "\u2591" <= character <= "\u2593"):
                foreign.append(f"U+{ord(character):04X}")
    if lost or noise or foreign or drawn < 300:
        print(f"{len(lost)} of {drawn} drawn cells blank (first {lost[:5]}), "
              f"{len(noise)} blank cells with a symbol (first {noise[:5]}), "
              f"symbols outside the block elements: {sorted(set(foreign))[:8]}")
        return 1
    print(f"all {drawn} drawn cells carry a block element, the rest are blank")
    return 0


if __name__ == "__main__":
    commands = {"compare": compare, "cells": compare_cells, "pane": compare_pane}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        print(__doc__)
        sys.exit(2)
    sys.exit(commands[sys.argv[1]](sys.argv[2:]))
