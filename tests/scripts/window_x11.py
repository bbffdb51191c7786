"""Helpers of the window test, with the standard library only.

  window_x11.py compare SCREEN_XWD X Y WIDTH HEIGHT PNG
      Reads the window's picture back from the X server's screen (the XWD
      file of Xvfb -fbdir), scaled back to the console's pixels, and compares
      it with a palette PNG of the same screen. Exit 0 when every pixel
      matches. Where the window is smaller than the picture, the PNG is
      reduced as the window reduces it (a drawn colour wins over its cell's
      background in each window pixel) and every window pixel is compared;
      and every pixel of the PNG drawn in a colour other than the blue field
      and the black panel must show in its window pixel in a colour other
      than those two.
  window_x11.py size PNG
      Prints the PNG's width and height, as WIDTHxHEIGHT.
  window_x11.py close DISPLAY_NUMBER WINDOW_ID
      Asks the window to close as a window manager does: a WM_DELETE_WINDOW
      client message.
"""
import socket
import struct
import sys
import zlib


def read_png(path, indices_too=False):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, palette = 8, b"", []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    assert colour_type == 3, "expected a palette PNG"
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    bpp = max(1, depth // 8)
    rows, index_rows, previous, at = [], [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        previous = line
        per_byte = 8 // depth if depth < 8 else 1
        indices = []
        for x in range(width):
            if depth == 8:
                indices.append(line[x])
            else:
                byte = line[x // per_byte]
                shift = 8 - depth * (x % per_byte + 1)
                indices.append((byte >> shift) & ((1 << depth) - 1))
        rows.append([palette[i] for i in indices])
        index_rows.append(indices)
    if indices_too:
        return width, height, rows, index_rows, palette
    return width, height, rows


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolours = fields[14:17], fields[19]
    assert bits_per_pixel == 32, "expected a 32-bit screen"
    offset = header_size + 12 * ncolours
    order = "<" if byte_order == 0 else ">"
    shifts = [(m & -m).bit_length() - 1 for m in masks]

    def pixel(x, y):
        at = offset + y * bytes_per_line + 4 * x
        value = struct.unpack(order + "I", data[at:at + 4])[0]
        return tuple((value & m) >> s for m, s in zip(masks, shifts))

    return width, height, pixel


def fit_four_by_three(width, height):
    w, h = width, width * 3 // 4
    if h > height:
        h, w = height, height * 4 // 3
    return (width - w) // 2, (height - h) // 2, w, h


def spans(source, target):
    """The picture pixels [first, last) each target pixel shows: the one under
    its centre where the target is not smaller, else the box it covers."""
    if target >= source:
        return [((2 * t + 1) * source // (2 * target),) * 2 for t in range(target)]
    return [(t * source // target, max(t * source // target + 1, -(-(t + 1) * source // target)))
            for t in range(target)]


def reduce(pixels, width, height, cell_w, cell_h, target_w, target_h):
    """The picture of palette indices at the target size, reduced so that in
    each target pixel a drawn colour (one unlike its cell's most frequent
    colour) wins: the most frequent drawn colour, the higher index on a tie,
    else the background of the cell under the box's centre."""
    columns = [(a, b if b > a else a + 1) for a, b in spans(width, target_w)]
    rows = [(a, b if b > a else a + 1) for a, b in spans(height, target_h)]
    background = {}
    for cy in range(0, height, cell_h):
        for cx in range(0, width, cell_w):
            counts = [0] * 16
            for y in range(cy, min(cy + cell_h, height)):
                for x in range(cx, min(cx + cell_w, width)):
                    counts[pixels[y][x]] += 1
            background[cy // cell_h, cx // cell_w] = counts.index(max(counts))
    out = []
    for top, bottom in rows:
        line = []
        for left, right in columns:
            counts = [0] * 16
            for y in range(top, bottom):
                for x in range(left, right):
                    colour = pixels[y][x]
                    if colour != background[y // cell_h, x // cell_w]:
                        counts[colour] += 1
            best = max(range(16), key=lambda c: (counts[c], c))
            if counts[best] == 0:
                best = background[(top + bottom - 1) // 2 // cell_h, (left + right - 1) // 2 // cell_w]
            line.append(best)
        out.append(line)
    return out


FIELD, PANEL = (0, 0, 170), (0, 0, 0)


def compare_reduced(pixel, x0, y0, vw, vh, png):
    """The window's picture smaller than the PNG's: compared with the PNG
    reduced by the same rule, and every drawn line checked."""
    width, height, expected, indices, palette = read_png(png, indices_too=True)
    if width != 640 or height != 480:
        print(f"a reduced window is compared with the 640x480 graphics screen, not {width}x{height}")
        return 2
    reduced = reduce(indices, width, height, 8, 16, vw, vh)
    wrong, first = 0, None
    for y in range(vh):
        for x in range(vw):
            got = pixel(x0 + x, y0 + y)
            if got != palette[reduced[y][x]]:
                wrong += 1
                first = first or (x, y, got, palette[reduced[y][x]])
    lost, first_lost = 0, None
    for y in range(height):
        ty = (2 * y + 1) * vh // (2 * height)
        for x in range(width):
            if expected[y][x] in (FIELD, PANEL):
                continue
            tx = (2 * x + 1) * vw // (2 * width)
            if pixel(x0 + tx, y0 + ty) in (FIELD, PANEL):
                lost += 1
                first_lost = first_lost or (x, y)
    if wrong or lost:
        print(f"{wrong} of {vw * vh} pixels differ from the reduced picture (first at {first}); "
              f"{lost} drawn pixels lost (first at {first_lost})")
        return 1
    print(f"all {vw * vh} pixels match the picture reduced to {vw}x{vh}; every drawn line shows")
    return 0


def compare(arguments):
    fb, x0, y0, win_w, win_h, png = arguments[0], *map(int, arguments[1:5]), arguments[5]
    width, height, expected = read_png(png)
    _, _, pixel = read_xwd(fb)
    vx, vy, vw, vh = fit_four_by_three(win_w, win_h)
    if vw < width or vh < height:
        return compare_reduced(pixel, x0 + vx, y0 + vy, vw, vh, png)
    if (width, height) == (640, 480):
        source_w, source_h, column = 640, 480, lambda x: x
    elif (width, height) == (640, 400):
        # The window shows the text screen as 9-dot cells; the PNG as 8-dot.
        source_w, source_h, column = 720, 400, lambda x: x // 8 * 9 + x % 8
    elif (width, height) == (720, 400):
        # The text screen as the window's own picture (a PrintScreen).
        source_w, source_h, column = 720, 400, lambda x: x
    else:
        print(f"unexpected PNG size {width}x{height}")
        return 2
    wrong, first = 0, None
    for y in range(height):
        wy = y0 + vy + (2 * y + 1) * vh // (2 * source_h)
        for x in range(width):
            sx = column(x)
            wx = x0 + vx + (2 * sx + 1) * vw // (2 * source_w)
            got = pixel(wx, wy)
            if got != expected[y][x]:
                wrong += 1
                first = first or (x, y, got, expected[y][x])
    if wrong:
        print(f"{wrong} of {width * height} pixels differ; first at {first}")
        return 1
    print(f"all {width * height} pixels of the {width}x{height} screen match")
    return 0


def receive(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise ConnectionError("the X server closed the connection")
        data += chunk
    return data


def reply(connection):
    packet = receive(connection, 32)
    if packet[0] == 0:
        raise RuntimeError(f"X error {packet[1]}")
    extra = struct.unpack("<I", packet[4:8])[0]
    return packet + receive(connection, 4 * extra)


def intern_atom(connection, name):
    encoded = name.encode()
    padded = encoded + b"\0" * (-len(encoded) % 4)
    connection.sendall(struct.pack("<BBHHH", 16, 0, 2 + len(padded) // 4, len(encoded), 0) + padded)
    return struct.unpack("<I", reply(connection)[8:12])[0]


def close(arguments):
    display, window = int(arguments[0]), int(arguments[1])
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(f"/tmp/.X11-unix/X{display}")
    connection.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
    setup = receive(connection, 8)
    receive(connection, 4 * struct.unpack("<H", setup[6:8])[0])
    if setup[0] != 1:
        raise RuntimeError("the X server refused the connection")
    protocols = intern_atom(connection, "WM_PROTOCOLS")
    delete = intern_atom(connection, "WM_DELETE_WINDOW")
    event = struct.pack("<BBHII", 33, 32, 0, window, protocols) + struct.pack("<5I", delete, 0, 0, 0, 0)
    connection.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
    connection.sendall(struct.pack("<BxH", 43, 1))  # GetInputFocus: waits for the server
    reply(connection)
    connection.close()
    return 0


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "compare":
        sys.exit(compare(sys.argv[2:]))
    if command == "size":
        width, height, _ = read_png(sys.argv[2])
        print(f"{width}x{height}")
        sys.exit(0)
    if command == "close":
        sys.exit(close(sys.argv[2:]))
    print(__doc__)
    sys.exit(2)
