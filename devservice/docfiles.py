"""Small, valid document files made from text: PDF, DOCX, ODT, TXT/MD; PDFs from page images.

PDF text uses an embedded TrueType font (DejaVu Sans) when the system has one, so Cyrillic shows;
without it the text is transliterated to Latin letters.
"""

import io
import os
import re
import struct
import zipfile
from xml.sax.saxutils import escape

FONT_PATHS = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
              "/usr/share/fonts/TTF/DejaVuSans.ttf",
              "/usr/share/fonts/dejavu/DejaVuSans.ttf"]

_TRANSLIT = dict(zip(
    "абвгдежзийклмнопрстуфхцчшщъьюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЬЮЯ",
    ["a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p", "r", "s",
     "t", "u", "f", "h", "ts", "ch", "sh", "sht", "a", "y", "yu", "ya",
     "A", "B", "V", "G", "D", "E", "Zh", "Z", "I", "Y", "K", "L", "M", "N", "O", "P", "R", "S",
     "T", "U", "F", "H", "Ts", "Ch", "Sh", "Sht", "A", "Y", "Yu", "Ya"]))
_PUNCT = {"„": '"', "“": '"', "”": '"', "—": "-", "–": "-", "…": "...", "№": "No", "«": '"',
          "»": '"', "•": "*", "⚖": "", "▌": ""}


def transliterate(text):
    out = []
    for ch in text:
        if ch in _TRANSLIT:
            out.append(_TRANSLIT[ch])
        elif ch in _PUNCT:
            out.append(_PUNCT[ch])
        elif ord(ch) < 128:
            out.append(ch)
        else:
            out.append("?")
    return "".join(out)


def plain_text(markdown):
    """Strips the answer markdown (headings, bold, code marks) for document bodies."""
    lines = []
    for line in markdown.splitlines():
        line = re.sub(r"^#{1,6} ", "", line)
        line = line.replace("**", "").replace("`", "")
        line = re.sub(r"^(\s*)[-*] ", r"\1• ", line)
        lines.append(line.replace("*", ""))
    return "\n".join(lines)


def wrap(text, width):
    out = []
    for para in text.split("\n"):
        words = para.split(" ")
        line = ""
        for w in words:
            if line and len(line) + 1 + len(w) > width:
                out.append(line)
                line = w
            else:
                line = w if not line else line + " " + w
        out.append(line)
    return out


# ---------------------------------------------------------------------------------------------
# TrueType subset-free embedding: the whole font file, glyph ids from its cmap.


class _TrueType:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        n = struct.unpack(">H", self.data[4:6])[0]
        self.tables = {}
        for i in range(n):
            tag, _, off, length = struct.unpack(">4sIII", self.data[12 + 16 * i:28 + 16 * i])
            self.tables[tag.decode("latin-1")] = (off, length)
        self.units = struct.unpack(">H", self._t("head")[18:20])[0]
        self.cmap = self._read_cmap()
        hhea = self._t("hhea")
        self.ascent, self.descent = struct.unpack(">hh", hhea[4:8])
        nhm = struct.unpack(">H", hhea[34:36])[0]
        hmtx = self._t("hmtx")
        self.advances = [struct.unpack(">H", hmtx[4 * i:4 * i + 2])[0] for i in range(nhm)]

    def _t(self, tag):
        off, length = self.tables[tag]
        return self.data[off:off + length]

    def _read_cmap(self):
        cmap = self._t("cmap")
        n = struct.unpack(">H", cmap[2:4])[0]
        for i in range(n):
            pid, eid, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
            if (pid, eid) in ((3, 1), (0, 3)) and struct.unpack(">H", cmap[off:off + 2])[0] == 4:
                return self._format4(cmap[off:])
        raise ValueError("no unicode cmap")

    @staticmethod
    def _format4(t):
        segs = struct.unpack(">H", t[6:8])[0] // 2
        ends = struct.unpack(">%dH" % segs, t[14:14 + 2 * segs])
        starts = struct.unpack(">%dH" % segs, t[16 + 2 * segs:16 + 4 * segs])
        deltas = struct.unpack(">%dh" % segs, t[16 + 4 * segs:16 + 6 * segs])
        ro_pos = 16 + 6 * segs
        ranges = struct.unpack(">%dH" % segs, t[ro_pos:ro_pos + 2 * segs])
        out = {}
        for s in range(segs):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if ranges[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    pos = ro_pos + 2 * s + ranges[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", t[pos:pos + 2])[0]
                    if g:
                        g = (g + deltas[s]) & 0xFFFF
                if g:
                    out[c] = g
        return out

    def compressed(self):
        if not hasattr(self, "_z"):
            import zlib
            self._z = zlib.compress(self.data, 6)
        return self._z

    def width(self, gid):
        adv = self.advances[min(gid, len(self.advances) - 1)]
        return adv * 1000 // self.units


_font_cache = []


def _font():
    if not _font_cache:
        font = None
        for p in FONT_PATHS:
            if os.path.exists(p):
                try:
                    font = _TrueType(p)
                    break
                except (OSError, ValueError, struct.error, KeyError):
                    font = None
        _font_cache.append(font)
    return _font_cache[0]


class _PdfWriter:
    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body if isinstance(body, bytes) else body.encode("latin-1"))
        return len(self.objects)

    def reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def set(self, num, body):
        self.objects[num - 1] = body if isinstance(body, bytes) else body.encode("latin-1")

    @staticmethod
    def stream(dictionary, data):
        return (("<< %s /Length %d >>\nstream\n" % (dictionary, len(data))).encode("latin-1")
                + data + b"\nendstream")

    def finish(self, root):
        out = io.BytesIO()
        out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects, 1):
            offsets.append(out.tell())
            out.write(b"%d 0 obj\n" % i + body + b"\nendobj\n")
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1))
        for off in offsets:
            out.write(b"%010d 00000 n \n" % off)
        out.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                  % (len(self.objects) + 1, root, xref))
        return out.getvalue()


def make_pdf(text, title=""):
    """An A4 PDF with the text, wrapped, on as many pages as needed."""
    w = _PdfWriter()
    font = _font()
    pages_id = w.reserve()
    if font is not None:
        file_id = w.add(w.stream("/Filter /FlateDecode /Length1 %d" % len(font.data),
                                 font.compressed()))
        used = {}
        desc = w.add("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox "
                     "[-1021 -463 1793 1232] /ItalicAngle 0 /Ascent %d /Descent %d /CapHeight 729 "
                     "/StemV 80 /FontFile2 %d 0 R >>"
                     % (font.ascent * 1000 // font.units, font.descent * 1000 // font.units, file_id))
        cid_id = w.reserve()
        tounicode_id = w.reserve()
        font_id = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding "
                        "/Identity-H /DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>"
                        % (cid_id, tounicode_id))

        def encode(s):
            out = []
            for ch in s:
                g = font.cmap.get(ord(ch), font.cmap.get(ord("?"), 0))
                used[g] = ch
                out.append("%04X" % g)
            return "<" + "".join(out) + ">"
    else:
        font_id = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                        "/Encoding /WinAnsiEncoding >>")

        def encode(s):
            s = transliterate(s)
            return "(" + s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"

    lines = wrap(plain_text(text), 88)
    if title:
        lines = [title, ""] + lines
    per_page = 52
    page_ids = []
    for start in range(0, max(len(lines), 1), per_page):
        chunk = lines[start:start + per_page]
        ops = ["BT", "/F1 10 Tf", "14 TL", "56 790 Td"]
        for line in chunk:
            ops.append(encode(line) + " Tj T*")
        ops.append("ET")
        content = w.add(w.stream("", "\n".join(ops).encode("latin-1")))
        page_ids.append(w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                              "/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>"
                              % (pages_id, font_id, content)))
    if font is not None:
        widths = " ".join("%d [%d]" % (g, font.width(g)) for g in sorted(used))
        w.set(cid_id, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                      "/FontDescriptor %d 0 R /CIDToGIDMap /Identity /W [%s] >>" % (desc, widths))
        bf = "\n".join("<%04X> <%04X>" % (g, ord(ch)) for g, ch in sorted(used.items())
                       if ord(ch) <= 0xFFFF)
        cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                "%d beginbfchar\n%s\nendbfchar\nendcmap CMapName currentdict /CMap defineresource "
                "pop end end" % (len(used), bf))
        w.set(tounicode_id, w.stream("", cmap.encode("latin-1")))
    w.set(pages_id, "<< /Type /Pages /Kids [%s] /Count %d >>"
          % (" ".join("%d 0 R" % p for p in page_ids), len(page_ids)))
    root = w.add("<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    return w.finish(root)


def _jpeg_size(data):
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        if marker in (0xC0, 0xC1, 0xC2):
            h, wd = struct.unpack(">HH", data[i + 5:i + 9])
            comps = data[i + 9] if i + 9 < len(data) else 3
            return wd, h, comps
        if marker in (0xD8, 0x01) or 0xD0 <= marker <= 0xD7:
            i += 2
            continue
        seg = struct.unpack(">H", data[i + 2:i + 4])[0]
        i += 2 + seg
    return None


def _png_info(data):
    """(width, height, colors, idat bytes) for 8-bit grey/RGB non-interlaced PNGs, else None."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, info = 8, bytearray(), None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            wd, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (0, 2) or interlace:
                return None
            info = (wd, h, 1 if ctype == 0 else 3)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    return info + (bytes(idat),) if info else None


def pdf_from_images(pages):
    """A PDF with one A4 page per image (JPEG or 8-bit PNG); other images get a text page."""
    w = _PdfWriter()
    pages_id = w.reserve()
    font_id = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    kids = []
    for n, data in enumerate(pages, 1):
        img = None
        jpg = _jpeg_size(data) if data[:2] == b"\xff\xd8" else None
        if jpg:
            wd, h, comps = jpg
            cs = "/DeviceGray" if comps == 1 else "/DeviceCMYK" if comps == 4 else "/DeviceRGB"
            img = w.add(w.stream("/Type /XObject /Subtype /Image /Width %d /Height %d "
                                 "/ColorSpace %s /BitsPerComponent 8 /Filter /DCTDecode"
                                 % (wd, h, cs), data))
        else:
            png = _png_info(data)
            if png:
                wd, h, colors, idat = png
                img = w.add(w.stream("/Type /XObject /Subtype /Image /Width %d /Height %d "
                                     "/ColorSpace %s /BitsPerComponent 8 /Filter /FlateDecode "
                                     "/DecodeParms << /Predictor 15 /Colors %d /Columns %d "
                                     "/BitsPerComponent 8 >>"
                                     % (wd, h, "/DeviceGray" if colors == 1 else "/DeviceRGB",
                                        colors, wd), idat))
        if img:
            scale = min(535.0 / wd, 782.0 / h)
            dw, dh = wd * scale, h * scale
            ops = "q %.2f 0 0 %.2f %.2f %.2f cm /Im1 Do Q" % (dw, dh, (595 - dw) / 2, (842 - dh) / 2)
            res = "<< /XObject << /Im1 %d 0 R >> >>" % img
        else:
            ops = "BT /F1 14 Tf 56 780 Td (Page %d) Tj ET" % n
            res = "<< /Font << /F1 %d 0 R >> >>" % font_id
        content = w.add(w.stream("", ops.encode("latin-1")))
        kids.append(w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Resources %s "
                          "/Contents %d 0 R >>" % (pages_id, res, content)))
    w.set(pages_id, "<< /Type /Pages /Kids [%s] /Count %d >>"
          % (" ".join("%d 0 R" % k for k in kids), len(kids)))
    root = w.add("<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    return w.finish(root)


def pdf_page_count(data):
    return len(re.findall(rb"/Type\s*/Page[^s]", data))


# ---------------------------------------------------------------------------------------------
# Office formats


def make_docx(text):
    paras = []
    for line in plain_text(text).split("\n"):
        paras.append('<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % escape(line))
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
                '<w:body>%s<w:sectPr/></w:body></w:document>' % "".join(paras))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
                   'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.'
                   'openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                   '</Relationships>')
        z.writestr("word/document.xml", document)
    return buf.getvalue()


def docx_text(data):
    """The paragraphs of a DOCX as text lines; None when it is not a readable DOCX."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            xml = z.read("word/document.xml").decode("utf-8", "replace")
    except (zipfile.BadZipFile, KeyError, OSError, ValueError):
        return None
    out = []
    for para in re.findall(r"<w:p[ >].*?</w:p>", xml, re.S):
        out.append("".join(re.findall(r"<w:t[^>]*>(.*?)</w:t>", para, re.S)))
    from xml.sax.saxutils import unescape
    return [unescape(p) for p in out]


def make_odt(text):
    paras = "".join("<text:p>%s</text:p>" % escape(line) for line in plain_text(text).split("\n"))
    content = ('<?xml version="1.0" encoding="UTF-8"?>\n'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:'
               'office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
               'office:version="1.2"><office:body><office:text>%s</office:text></office:body>'
               '</office:document-content>' % paras)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml",
                   '<?xml version="1.0" encoding="UTF-8"?>\n'
                   '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:'
                   'manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/"'
                   ' manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                   '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type='
                   '"text/xml"/></manifest:manifest>')
        z.writestr("content.xml", content)
    return buf.getvalue()


def make_file(name, text):
    ext = os.path.splitext(name)[1].lower()
    if ext == ".pdf":
        return make_pdf(text)
    if ext == ".docx":
        return make_docx(text)
    if ext == ".odt":
        return make_odt(text)
    return text.encode("utf-8")


def scanned_pdf_placeholder():
    """A PDF of blank pages standing in for an unreadable scan."""
    return make_pdf("\n" * 200)


MIME = {".pdf": "application/pdf", ".txt": "text/plain; charset=utf-8",
        ".md": "text/markdown; charset=utf-8",
        ".docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        ".odt": "application/vnd.oasis.opendocument.text", ".png": "image/png",
        ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".rtf": "application/rtf",
        ".doc": "application/msword", ".csv": "text/csv; charset=utf-8"}


def mime_for(name):
    return MIME.get(os.path.splitext(name)[1].lower(), "application/octet-stream")
