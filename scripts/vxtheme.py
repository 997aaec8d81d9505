"""Theme file reader, PNG codec and skin pixel routines for the theme scripts (stdlib only).

The reader follows the program's rules for theme.ini; the pixel routines follow the skin
engine's drawing (nine-slice with nearest sampling, anti-aliased rounded rectangles, bilinear
glyph tinting, box resampling) closely enough to judge a theme by eye.
"""

import math
import struct
import zlib

STATES = ("normal", "hover", "down", "disabled")
STATE_SUFFIX = ("", ".hover", ".down", ".disabled")
IMAGE_KEYS = ("image", "hover", "down", "disabled")
MODES = ("solid", "stretch", "nineslice", "tile", "tileh", "tilev", "center")
MAX_INHERIT = 16

PALETTE_NAMES = ("bg", "ink", "muted", "accent", "danger", "inset", "panel", "border", "warn",
                 "bot", "menu", "menuborder", "cite", "focus")
PART_NAMES = ("panel", "topbar", "bottombar", "input", "chip", "chip.download", "button", "button.primary",
              "button.danger", "button_primary", "iconbutton", "iconbutton.attach", "menuitem",
              "bubble.user", "bubble.bot", "bubble.info", "bubble.error")
GLYPH_NAMES = ("send", "stop", "attach", "newchat", "menu", "close", "siwa")
IMAGE_NAMES = ("scales2.png",)


# ---------------------------------------------------------------- INI file

class Ini:
    """Sections in file order; section and key names compared without case; first key wins."""

    def __init__(self, text):
        self.sections = []  # [(name as written, {lower key: value})]
        current = None
        for raw in text.splitlines():
            line = raw.strip()
            if not line or line[0] == ";":
                continue
            if line[0] == "[" and line.endswith("]"):
                current = {}
                self.sections.append((line[1:-1], current))
                continue
            if current is None or "=" not in line:
                continue
            key, value = line.split("=", 1)
            current.setdefault(key.strip().lower(), value.strip())

    def section(self, name):
        for sec_name, keys in self.sections:
            if sec_name.lower() == name.lower():
                return keys
        return None

    def get(self, section, key, default=""):
        keys = self.section(section)
        if keys is None:
            return default
        return keys.get(key.lower(), default)


def parse_hex6(value):
    v = value.strip().lower()
    if len(v) != 6 or " " in v:
        return None
    try:
        return tuple(int(v[i:i + 2], 16) for i in (0, 2, 4))
    except ValueError:
        return None


def to_int(value, default):
    try:
        return int(value.strip())
    except (ValueError, AttributeError):
        return default


class Part:
    def __init__(self, name):
        self.name = name
        self.mode = "nineslice"
        self.images = [None] * 4        # file names relative to the theme dir
        self.margins = (0, 0, 0, 0)
        self.fill = None                # (rgb or None) when given
        self.has_fill = False
        self.text = [None] * 4          # per state: None = not set, else rgb or "bad"
        self.bg = [None] * 4
        self.border = [None] * 4
        self.glyph = [None] * 4
        self.radius = 0
        self.borderwidth = 1
        self.given = {}                 # key -> (raw value, section that supplied it)

    def is_vector(self):
        return self.bg[0] is not None and self.images[0] is None

    @staticmethod
    def _for(table, s):
        return table[s] if table[s] is not None else table[0]

    def bg_for(self, s):
        return self._for(self.bg, s)

    def border_for(self, s):
        return self._for(self.border, s)

    def text_for(self, s):
        return self._for(self.text, s)

    def glyph_for(self, s):
        return self._for(self.glyph, s)

    def image_for(self, s):
        return self._for(self.images, s)


class Theme:
    def __init__(self, theme_dir):
        self.dir = theme_dir.rstrip("/")
        self.problems = []
        try:
            with open(self.dir + "/theme.ini", encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            text = ""
            self.problems.append("theme.ini is missing")
        self.ini = Ini(text)
        self.palette = {}
        for key, value in (self.ini.section("palette") or {}).items():
            rgb = parse_hex6(value)
            if rgb is None:
                self.problems.append("palette %s=%s is not six hex digits" % (key, value))
            else:
                self.palette[key] = rgb
        g = self.ini.get
        self.family = g("fonts", "family", "default") or "default"
        self.font_regular = g("fonts", "regular").strip()
        self.font_bold = g("fonts", "bold").strip()
        self.base = to_int(g("fonts", "base", "12"), 12)
        self.small = to_int(g("fonts", "small", "10"), 10)
        self.heading = to_int(g("fonts", "h", "13"), 13)
        self.field_bg = self.parse_color(g("fields", "bg", "inset")) or self.palette.get("inset")
        self.field_text = self.parse_color(g("fields", "text", "ink")) or self.palette.get("ink")
        self.field_height = to_int(g("fields", "height", "38"), 38)
        self.field_fontsize = to_int(g("fields", "fontsize", str(self.base)), self.base)
        self.field_padx = to_int(g("fields", "padx", "10"), 10)
        self.parts = {}
        self._read_parts()
        self.glyph_dir = "glyphs"
        self.glyphs = {}
        for key, value in (self.ini.section("glyphs") or {}).items():
            if key == "dir":
                self.glyph_dir = value or "glyphs"
        for key, value in (self.ini.section("glyphs") or {}).items():
            if key != "dir" and value:
                self.glyphs[key] = self.glyph_dir + "/" + value
        self._cache = {}

    def parse_color(self, value):
        v = value.strip().lower()
        if not v:
            return None
        if v in self.palette:
            return self.palette[v]
        return parse_hex6(v)

    def color(self, name):
        return self.parse_color(name) or (255, 0, 255)

    # Part sections: "part:" compared with case, the rest lower-cased; first one wins.
    def _read_parts(self):
        for sec_name, _ in self.ini.sections:
            if not sec_name.startswith("part:"):
                continue
            name = sec_name[5:].lower()
            if name in self.parts:
                self.problems.append("section [%s] repeats part %s and is ignored" %
                                     (sec_name, name))
                continue
            self.parts[name] = self._read_part(name, sec_name)

    def _lookup(self, sec_name, key):
        """Value of key with the inherit chain; (value, section) or (None, None)."""
        section = sec_name
        for _ in range(MAX_INHERIT + 1):
            keys = self.ini.section(section)
            if keys is None:
                return None, None
            value = keys.get(key, "").split(";", 1)[0].strip()
            if value:
                return value, section
            parent = keys.get("inherit", "").split(";", 1)[0].strip()
            if not parent:
                return None, None
            section = "part:" + parent
        return None, None

    def _read_part(self, name, sec_name):
        p = Part(name)

        def val(key):
            v, src = self._lookup(sec_name, key)
            if v is not None:
                p.given[key] = (v, src)
            return v

        mode = val("mode")
        if mode is not None:
            p.mode = mode.lower() if mode.lower() in MODES else "nineslice"
        for i, key in enumerate(IMAGE_KEYS):
            p.images[i] = val(key)
        m = val("margins")
        if m is not None:
            items = [to_int(x, 0) for x in m.split(",")[:4]]
            p.margins = tuple(items + [0] * (4 - len(items)))
        f = val("fill")
        if f is not None:
            p.has_fill = True
            p.fill = self.parse_color(f) or "bad"
        for table, base in ((p.text, "text"), (p.bg, "bg"), (p.border, "border"),
                            (p.glyph, "glyph")):
            for i, suffix in enumerate(STATE_SUFFIX):
                v = val(base + suffix)
                if v is not None:
                    table[i] = self.parse_color(v) or "bad"
        r = val("radius")
        if r is not None:
            p.radius = to_int(r, 0)
        bw = val("borderwidth")
        if bw is not None:
            p.borderwidth = to_int(bw, 1)
        inherit = self.ini.section(sec_name).get("inherit", "").split(";", 1)[0].strip()
        p.inherit = inherit or None
        return p

    def image(self, rel):
        if rel not in self._cache:
            try:
                self._cache[rel] = read_png(self.dir + "/" + rel)
            except (OSError, PngError):
                self._cache[rel] = None
        return self._cache[rel]

    def glyph(self, name):
        rel = self.glyphs.get(name.lower())
        return self.image(rel) if rel else None


# ---------------------------------------------------------------- PNG

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
_DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}


class PngError(Exception):
    pass


class Image:
    """8-bit RGBA pixels, row-major, in a bytearray."""

    def __init__(self, w, h, px=None):
        self.w, self.h = w, h
        self.px = px if px is not None else bytearray(w * h * 4)

    def get(self, x, y):
        i = (y * self.w + x) * 4
        return self.px[i], self.px[i + 1], self.px[i + 2], self.px[i + 3]


def png_chunks(data):
    if data[:8] != PNG_SIGNATURE:
        raise PngError("no PNG signature")
    pos, chunks = 8, []
    while pos < len(data):
        if pos + 8 > len(data):
            raise PngError("truncated chunk header")
        length, ctype = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise PngError("truncated %s chunk" % ctype.decode("latin-1"))
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(ctype + body) & 0xFFFFFFFF != crc:
            raise PngError("bad CRC in %s chunk" % ctype.decode("latin-1"))
        chunks.append((ctype, body))
        pos += 12 + length
        if ctype == b"IEND":
            break
    if not chunks or chunks[0][0] != b"IHDR":
        raise PngError("IHDR is not the first chunk")
    if chunks[-1][0] != b"IEND":
        raise PngError("no IEND chunk")
    return chunks


def png_header(chunks):
    ihdr = chunks[0][1]
    if len(ihdr) != 13:
        raise PngError("IHDR has %d bytes" % len(ihdr))
    w, h, depth, ctype, comp, filt, interlace = struct.unpack(">IIBBBBB", ihdr)
    if w == 0 or h == 0 or w > 1 << 16 or h > 1 << 16:
        raise PngError("bad size %dx%d" % (w, h))
    if ctype not in _DEPTHS or depth not in _DEPTHS[ctype]:
        raise PngError("bad colour type %d / bit depth %d" % (ctype, depth))
    if comp != 0 or filt != 0 or interlace not in (0, 1):
        raise PngError("bad compression, filter or interlace method")
    return w, h, depth, ctype, interlace


def png_info(path):
    """Checks a PNG file fully (chunks, CRCs, IHDR, inflated size); returns its header."""
    with open(path, "rb") as f:
        data = f.read()
    chunks = png_chunks(data)
    w, h, depth, ctype, interlace = png_header(chunks)
    if ctype == 3 and not any(c == b"PLTE" for c, _ in chunks):
        raise PngError("palette image without PLTE")
    try:
        raw = zlib.decompress(b"".join(b for c, b in chunks if c == b"IDAT"))
    except zlib.error as e:
        raise PngError("IDAT does not inflate: %s" % e)
    bpp_bits = _CHANNELS[ctype] * depth
    passes = [(0, 0, 1, 1)] if not interlace else [
        (0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
        (0, 1, 1, 2)]
    expected = 0
    for x0, y0, dx, dy in passes:
        pw = (w - x0 + dx - 1) // dx
        ph = (h - y0 + dy - 1) // dy
        if pw and ph:
            expected += ph * (1 + (pw * bpp_bits + 7) // 8)
    if len(raw) != expected:
        raise PngError("image data is %d bytes, expected %d" % (len(raw), expected))
    return {"width": w, "height": h, "depth": depth, "color_type": ctype,
            "interlace": interlace, "alpha": ctype in (4, 6) or
            any(c == b"tRNS" for c, _ in chunks)}


def read_png(path):
    """Decodes a non-interlaced 8-bit PNG (grey, RGB, palette, grey+alpha, RGBA) to RGBA."""
    with open(path, "rb") as f:
        data = f.read()
    chunks = png_chunks(data)
    w, h, depth, ctype, interlace = png_header(chunks)
    if depth != 8 or interlace:
        raise PngError("only 8-bit non-interlaced images are decoded here")
    raw = zlib.decompress(b"".join(b for c, b in chunks if c == b"IDAT"))
    n = _CHANNELS[ctype]
    stride = w * n
    if len(raw) != h * (stride + 1):
        raise PngError("bad image data size")
    rows, prev = [], bytearray(stride)
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - n] if i >= n else 0
            b = prev[i]
            c = prev[i - n] if i >= n else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
            elif ftype != 0:
                raise PngError("bad filter type %d" % ftype)
        rows.append(line)
        prev = line
    plte = next((b for c, b in chunks if c == b"PLTE"), b"")
    trns = next((b for c, b in chunks if c == b"tRNS"), b"")
    out = bytearray(w * h * 4)
    o = 0
    for line in rows:
        for x in range(w):
            if ctype == 6:
                r, g, b, a = line[x * 4:x * 4 + 4]
            elif ctype == 2:
                r, g, b = line[x * 3:x * 3 + 3]
                a = 255
            elif ctype == 0:
                r = g = b = line[x]
                a = 255
            elif ctype == 4:
                r = g = b = line[x * 2]
                a = line[x * 2 + 1]
            else:
                k = line[x]
                r, g, b = plte[k * 3:k * 3 + 3]
                a = trns[k] if k < len(trns) else 255
            out[o:o + 4] = bytes((r, g, b, a))
            o += 4
    return Image(w, h, out)


def write_png(path, img):
    raw = bytearray()
    stride = img.w * 4
    for y in range(img.h):
        raw.append(0)
        raw += img.px[y * stride:(y + 1) * stride]

    def chunk(t, body):
        return struct.pack(">I", len(body)) + t + body + struct.pack(
            ">I", zlib.crc32(t + body) & 0xFFFFFFFF)

    data = (PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", img.w, img.h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- contrast

def luminance(rgb):
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    if la < lb:
        la, lb = lb, la
    return (la + 0.05) / (lb + 0.05)


# ---------------------------------------------------------------- pixel routines

def round_even(x):
    return int(round(x))  # Python rounds halves to even


class Canvas(Image):
    """An opaque working image."""

    def __init__(self, w, h, rgb):
        super().__init__(w, h, bytearray(bytes((rgb[0], rgb[1], rgb[2], 255)) * (w * h)))

    def fill(self, l, t, r, b, rgb):
        for y in range(max(t, 0), min(b, self.h)):
            for x in range(max(l, 0), min(r, self.w)):
                i = (y * self.w + x) * 4
                self.px[i:i + 3] = bytes(rgb)

    def blend(self, x, y, rgb, a):
        """Lays rgb over the pixel with alpha a in 0..1."""
        i = (y * self.w + x) * 4
        px = self.px
        for k in range(3):
            px[i + k] = int(a * rgb[k] + (1 - a) * px[i + k] + 0.5)

    def paste(self, other, x0, y0):
        for y in range(other.h):
            if 0 <= y + y0 < self.h:
                for x in range(other.w):
                    if 0 <= x + x0 < self.w:
                        i = ((y + y0) * self.w + x + x0) * 4
                        j = (y * other.w + x) * 4
                        self.px[i:i + 4] = other.px[j:j + 4]


def blit_nearest(dst, L, T, R, B, src, l, t, r, b):
    dw, dh, sw, sh = R - L, B - T, r - l, b - t
    if dw <= 0 or dh <= 0 or sw <= 0 or sh <= 0:
        return
    for y in range(max(T, 0), min(B, dst.h)):
        sy = min(max(t + ((y - T) * sh) // dh, 0), src.h - 1)
        for x in range(max(L, 0), min(R, dst.w)):
            sx = min(max(l + ((x - L) * sw) // dw, 0), src.w - 1)
            rr, gg, bb, a = src.get(sx, sy)
            if a:
                dst.blend(x, y, (rr, gg, bb), a / 255.0)


def draw_image(dst, L, T, R, B, src, mode, margins, f):
    dw, dh, W, H = R - L, B - T, src.w, src.h
    if dw <= 0 or dh <= 0 or W == 0 or H == 0:
        return
    if mode in ("solid", "stretch"):
        blit_nearest(dst, L, T, R, B, src, 0, 0, W, H)
    elif mode == "nineslice":
        ml, mt, mr, mb = margins
        dl, dt, dr, db = (round_even(m * f) for m in margins)
        if dw < dl + dr:
            dl = dw // 2
            dr = dw - dl
        if dh < dt + db:
            dt = dh // 2
            db = dh - dt
        sx = (0, ml, W - mr, W)
        sy = (0, mt, H - mb, H)
        dx = (L, L + dl, R - dr, R)
        dy = (T, T + dt, B - db, B)
        order = ((0, 0), (2, 0), (0, 2), (2, 2), (1, 0), (1, 2), (0, 1), (2, 1), (1, 1))
        for cx, cy in order:
            blit_nearest(dst, dx[cx], dy[cy], dx[cx + 1], dy[cy + 1],
                         src, sx[cx], sy[cy], sx[cx + 1], sy[cy + 1])
    elif mode == "center":
        x0 = L + int((dw - W) / 2)
        y0 = T + int((dh - H) / 2)
        blit_nearest(dst, x0, y0, x0 + W, y0 + H, src, 0, 0, W, H)
    else:  # tiles: enough for a preview
        y = T
        while y < B:
            x = L
            while x < R:
                cw, ch = min(W, R - x), min(H, B - y)
                blit_nearest(dst, x, y, x + cw, y + ch, src, 0, 0, cw, ch)
                x += W
            y += H


def draw_round_rect(dst, L, T, R, B, radius, bw, bg, border, has_border, f):
    w, h = R - L, B - T
    if w <= 0 or h <= 0:
        return
    rad = round_even(radius * f)
    bwp = round_even(bw * f) if has_border else 0
    rad = max(0, min(rad, w // 2, h // 2))
    cx, cy, hw, hh = L + w * 0.5, T + h * 0.5, w * 0.5, h * 0.5
    border = border or (0, 0, 0)
    for y in range(max(T, 0), min(B, dst.h)):
        qy = abs(y + 0.5 - cy) - (hh - rad)
        for x in range(max(L, 0), min(R, dst.w)):
            qx = abs(x + 0.5 - cx) - (hw - rad)
            d = min(max(qx, qy), 0) + math.hypot(max(qx, 0), max(qy, 0)) - rad
            a1 = 0.5 - d
            if a1 <= 0:
                continue
            a1 = min(a1, 1.0)
            a2 = min(max(0.5 - (bwp + d), 0.0), 1.0)
            dst.blend(x, y, border, a1)
            if a2 > 0:
                dst.blend(x, y, bg, a2)


def tint_glyph(dst, L, T, R, B, src, rgb):
    W, H = src.w, src.h
    if W == 0 or H == 0 or R <= L or B <= T:
        return
    for y in range(max(T, 0), min(B, dst.h)):
        sy = H * (y - T + 0.5) / (B - T) - 0.5
        y0 = math.floor(sy)
        fy = sy - y0
        ya, yb = min(max(y0, 0), H - 1), min(max(y0 + 1, 0), H - 1)
        for x in range(max(L, 0), min(R, dst.w)):
            sx = W * (x - L + 0.5) / (R - L) - 0.5
            x0 = math.floor(sx)
            fx = sx - x0
            xa, xb = min(max(x0, 0), W - 1), min(max(x0 + 1, 0), W - 1)
            a = (src.get(xa, ya)[3] * (1 - fx) * (1 - fy) + src.get(xb, ya)[3] * fx * (1 - fy)
                 + src.get(xa, yb)[3] * (1 - fx) * fy + src.get(xb, yb)[3] * fx * fy)
            if a * 257 >= 1:
                dst.blend(x, y, rgb, min(a / 255.0, 1.0))


def resample_box(dst, L, T, R, B, src):
    W, H = src.w, src.h
    dw, dh = R - L, B - T
    if W == 0 or H == 0 or dw <= 0 or dh <= 0:
        return
    for i in range(dh):
        if not 0 <= T + i < dst.h:
            continue
        y0, y1 = i * H // dh, (i + 1) * H // dh
        y1 = min(max(y1, y0 + 1), H)
        for j in range(dw):
            if not 0 <= L + j < dst.w:
                continue
            x0, x1 = j * W // dw, (j + 1) * W // dw
            x1 = min(max(x1, x0 + 1), W)
            n = asum = 0
            c = [0, 0, 0]
            for yy in range(y0, y1):
                for xx in range(x0, x1):
                    r, g, b, a = src.get(xx, yy)
                    n += 1
                    asum += a
                    c[0] += a * r
                    c[1] += a * g
                    c[2] += a * b
            a = asum / n
            if a <= 0:
                continue
            rgb = tuple(min(255, int(ch / n / a)) for ch in c)
            dst.blend(L + j, T + i, rgb, a / 255.0)


def draw_part(theme, dst, L, T, R, B, name, state, f):
    p = theme.parts.get(name.lower())
    if p is None:
        return
    if p.is_vector():
        border = p.border_for(state)
        has_border = border is not None
        draw_round_rect(dst, L, T, R, B, p.radius, p.borderwidth, _rgb(p.bg_for(state)),
                        _rgb(border), has_border, f)
    elif p.mode != "solid" or not p.has_fill:
        rel = p.image_for(state)
        img = theme.image(rel) if rel else None
        if img is not None:
            draw_image(dst, L, T, R, B, img, p.mode, p.margins, f)
    else:
        dst.fill(L, T, R, B, _rgb(p.fill))


def _rgb(c):
    """A colour that failed to parse paints like clNone: white."""
    if c is None:
        return None
    return (255, 255, 255) if c == "bad" else c
