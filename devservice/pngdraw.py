"""A small PNG encoder (zlib + struct) and the captcha picture drawn with a bitmap digit font."""

import random
import struct
import zlib

# 5 x 7 bitmap digits, one string per row, "#" = ink.
FONT = {
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "# #  ", "  #  ", "  #  ", "  #  ", "#####"],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
}


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def encode_png(width, height, pixels):
    """pixels: bytearray of width*height*3 RGB bytes, rows top to bottom."""
    raw = bytearray()
    stride = width * 3
    for y in range(height):
        raw.append(0)  # filter: none
        raw += pixels[y * stride:(y + 1) * stride]
    return (b"\x89PNG\r\n\x1a\n"
            + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


class Canvas:
    def __init__(self, width, height, bg):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(bg) * (width * height))

    def put(self, x, y, rgb):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 3
            self.pixels[i:i + 3] = bytes(rgb)

    def rect(self, x, y, w, h, rgb):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, rgb)

    def line(self, x0, y0, x1, y1, rgb):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), rgb)

    def png(self):
        return encode_png(self.width, self.height, self.pixels)


def captcha_png(text, seed=None):
    """A readable picture of the digits in `text` with moderate noise (160 x 50 pixels)."""
    rnd = random.Random(seed)
    width, height, scale = 160, 50, 4
    c = Canvas(width, height, (236, 240, 244))
    for _ in range(260):  # speckles
        shade = rnd.randint(150, 215)
        c.put(rnd.randrange(width), rnd.randrange(height), (shade, shade + 10 if shade < 245 else shade, 230))
    x = 10 + rnd.randint(0, 6)
    for ch in text:
        glyph = FONT.get(ch)
        if glyph is None:
            x += 6 * scale
            continue
        ink = (rnd.randint(20, 70), rnd.randint(40, 90), rnd.randint(90, 150))
        top = rnd.randint(4, height - 7 * scale - 4)
        shear = rnd.choice((-1, 0, 1))
        for gy, row in enumerate(glyph):
            dx = (shear * (3 - gy)) // 2
            for gx, cell in enumerate(row):
                if cell == "#":
                    c.rect(x + gx * scale + dx, top + gy * scale, scale, scale, ink)
        x += 5 * scale + rnd.randint(6, 10)
    for _ in range(3):  # thin crossing lines
        shade = rnd.randint(110, 170)
        c.line(rnd.randrange(width), rnd.randrange(height), rnd.randrange(width),
               rnd.randrange(height), (shade, shade, shade + 40 if shade < 215 else 255))
    return c.png()
