"""The user's document library, document filling and photos-to-document scan batches."""

import io
import json
import os
import re
import secrets
import time
import urllib.parse
import zipfile
from xml.sax.saxutils import escape, unescape

import docfiles
import httpcore
from httpcore import HttpError, Response, html_page, json_response

MAX_UPLOAD = 25 * 1024 * 1024
PROCESSING_SECONDS = 2.0
ACCEPTED = {".pdf", ".docx", ".doc", ".txt", ".md", ".csv", ".rtf", ".html", ".htm", ".odt"}
EDITABLE = {".docx", ".doc", ".rtf", ".txt", ".csv", ".md", ".odt"}
FILLABLE = {".docx", ".odt", ".txt", ".md"}
BLANK = re.compile(r"_{3,}|…{2,}|\.{4,}|\[[^\[\]\n]{1,60}\]")


def public(d):
    return {k: d[k] for k in ("token", "name", "status", "error", "size", "chunks")}


def ext_of(name):
    return os.path.splitext(name)[1].lower()


def text_of(name, data):
    ext = ext_of(name)
    if ext == ".docx":
        lines = docfiles.docx_text(data)
        return "\n".join(lines) if lines is not None else ""
    if ext == ".odt":
        return "\n".join(odt_text(data) or [])
    if ext in (".txt", ".md", ".csv", ".html", ".htm", ".rtf"):
        return data.decode("utf-8", "replace")
    return ""


def odt_text(data):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            xml = z.read("content.xml").decode("utf-8", "replace")
    except (zipfile.BadZipFile, KeyError, OSError, ValueError):
        return None
    paras = re.findall(r"<text:(?:p|h)[^>]*>(.*?)</text:(?:p|h)>", xml, re.S)
    return [unescape(re.sub(r"<[^>]+>", "", p)) for p in paras]


# ---------------------------------------------------------------------------------------------
# Filling


def fill_lines(lines, answers):
    """Puts the answers into the blanks of the lines, in order.

    Returns (segments per line: list of (text, filled) pairs, edit report)."""
    pending = list(answers.items())
    report = []
    out = []
    for line in lines:
        segs, pos = [], 0
        for m in BLANK.finditer(line):
            segs.append((line[pos:m.start()], False))
            place = {"place": len(report) + 1, "text": m.group(0)}
            if pending:
                label, value = pending.pop(0)
                segs.append((value, True))
                place.update({"field": label, "value": value, "filled": True})
            else:
                segs.append((m.group(0), False))
                place["filled"] = False
            report.append(place)
            pos = m.end()
        segs.append((line[pos:], False))
        out.append(segs)
    if pending:  # a template without (enough) blanks: the data goes into an appendix
        out.append([("", False)])
        out.append([("Попълнени данни:", False)])
        for label, value in pending:
            out.append([(label + ": ", False), (value, True)])
            report.append({"place": len(report) + 1, "field": label, "value": value,
                           "filled": True})
    return out, report


def docx_from_segments(paragraphs, mark):
    body = []
    for segs in paragraphs:
        runs = []
        for text, filled in segs:
            if not text:
                continue
            props = "<w:rPr><w:highlight w:val=\"yellow\"/></w:rPr>" if (filled and mark) else ""
            runs.append("<w:r>%s<w:t xml:space=\"preserve\">%s</w:t></w:r>" % (props, escape(text)))
        body.append("<w:p>%s</w:p>" % "".join(runs))
    base = docfiles.make_docx("")
    src = zipfile.ZipFile(io.BytesIO(base))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "word/document.xml":
                data = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/'
                        '2006/main"><w:body>%s<w:sectPr/></w:body></w:document>'
                        % "".join(body)).encode("utf-8")
            z.writestr(item.filename, data)
    return buf.getvalue()


def fill_document(filename, data, answers, mark):
    ext = ext_of(filename)
    if ext not in FILLABLE:
        raise HttpError(415, "Попълването поддържа .docx, .odt, .txt и .md файлове.")
    if ext == ".docx":
        lines = docfiles.docx_text(data)
    elif ext == ".odt":
        lines = odt_text(data)
    else:
        lines = data.decode("utf-8", "replace").splitlines()
    if lines is None:
        raise HttpError(422, "Файлът „%s“ не може да бъде прочетен." % filename)
    paragraphs, report = fill_lines(lines, answers)
    if ext == ".docx":
        body = docx_from_segments(paragraphs, mark)
    else:
        text = "\n".join("".join((("«%s»" % t) if (f and mark and ext == ".odt") else t)
                                 for t, f in segs) for segs in paragraphs)
        body = docfiles.make_odt(text) if ext == ".odt" else text.encode("utf-8")
    return body, report


# ---------------------------------------------------------------------------------------------


def register(app):
    def refresh_processing():
        """Uploaded documents finish processing a moment after upload."""
        now = time.time()
        for d in app.data["documents"]:
            if d["status"] == "processing" and d.get("uploaded") and \
                    now - d["uploaded"] >= PROCESSING_SECONDS:
                d["status"] = "done"
                d["chunks"] = max(1, len(d.get("text", "")) // 400 + d["size"] // 20000 + 1)

    def find_doc(token):
        d = next((d for d in app.data["documents"] if d["token"] == token), None)
        if d is None:
            raise HttpError(404, "Документът не е намерен.")
        return d

    def add_document(name, data, status="processing", error=""):
        d = {"token": "d-" + secrets.token_hex(4), "name": name, "status": status,
             "error": error, "size": len(data), "chunks": 0, "kind": None, "body": data,
             "text": text_of(name, data), "uploaded": time.time()}
        app.data["documents"].insert(0, d)
        return d

    @app.route(("GET",), r"/api/documents", csrf=False, auth=True)
    def list_docs(req, m):
        with app.lock:
            refresh_processing()
            return json_response({"docs": [public(d) for d in app.data["documents"]]})

    @app.route(("POST",), r"/api/documents/upload", auth=True)
    def upload(req, m):
        if app.scenario("upload_413") is not None:
            raise HttpError(413, "Файлът е твърде голям — максимумът е 25 MB.")
        if app.scenario("upload_html") is not None:
            return html_page(200, "Vandrilex", "Качването е временно спряно.")
        files = [f for f in req.files() if f.field == "files"]
        if not files:
            raise HttpError(400, "Няма избрани файлове.")
        for f in files:
            if len(f.data) > MAX_UPLOAD:
                raise HttpError(413, "„%s“ надхвърля 25 MB." % f.filename)
        added = []
        with app.lock:
            for f in files:
                name = os.path.basename(f.filename.replace("\\", "/")) or "документ"
                if ext_of(name) not in ACCEPTED:
                    d = add_document(name, f.data, "failed", "Неподдържан формат на файла.")
                elif not f.data:
                    d = add_document(name, f.data, "failed", "Файлът е празен.")
                else:
                    d = add_document(name, f.data)
                added.append(public(d))
        return json_response({"ok": True, "uploaded": len(added), "docs": added})

    @app.route(("POST",), r"/api/documents/([^/]+)/delete", auth=True)
    def delete_doc(req, m):
        with app.lock:
            app.data["documents"].remove(find_doc(m.group(1)))
        return json_response({"ok": True})

    @app.route(("POST",), r"/api/documents/([^/]+)/rename", auth=True)
    def rename_doc(req, m):
        name = req.form().get("name", "").strip()
        if not name:
            raise HttpError(400, "Името не може да е празно.")
        if "/" in name or "\\" in name or len(name) > 200:
            raise HttpError(400, "Недопустимо име на документ.")
        with app.lock:
            d = find_doc(m.group(1))
            old_ext = os.path.splitext(d["name"])[1]
            if old_ext and ext_of(name) != old_ext.lower():
                name += old_ext
            d["name"] = name
            refresh_processing()
            return json_response({"ok": True, "docs": [public(x) for x in app.data["documents"]]})

    @app.route(("GET",), r"/api/documents/([^/]+)/editor-link", csrf=False, auth=True)
    def editor_link(req, m):
        with app.lock:
            d = find_doc(m.group(1))
            if ext_of(d["name"]) not in EDITABLE:
                raise HttpError(400, "„%s“ не може да се отвори в онлайн редактора." % d["name"])
        return json_response({"url": "%s/editor/%s?key=%s" % (req.base_url, d["token"],
                                                              secrets.token_hex(8))})

    @app.route(("GET",), r"/editor/([^/]+)", csrf=False)
    def editor_page(req, m):
        with app.lock:
            d = next((d for d in app.data["documents"] if d["token"] == m.group(1)), None)
        if d is None:
            return html_page(404, "Няма такъв документ")
        return html_page(200, "Редактор — " + httpcore_escape(d["name"]),
                         "<pre>%s</pre>" % httpcore_escape(d.get("text", "")))

    @app.route(("GET",), r"/api/documents/([^/]+)/download", csrf=False, auth=True)
    def download(req, m):
        with app.lock:
            d = find_doc(m.group(1))
            body, name = d["body"], d["name"]
        disp = "attachment; filename*=UTF-8''%s" % urllib.parse.quote(name, safe="")
        return Response(200, body, content_type=docfiles.mime_for(name),
                        headers=[("Content-Disposition", disp)])

    # -- fill ------------------------------------------------------------------------------

    @app.route(("POST",), r"/api/document/edit", auth=True)
    def fill(req, m):
        fields, files = req.multipart()
        source = next((f for f in files if f.field == "file"), None)
        if source is None:
            raise HttpError(400, "Липсва файлът за попълване.")
        try:
            answers = json.loads(fields.get("answers", "{}") or "{}")
            edits = json.loads(fields.get("edits", "[]") or "[]")
        except ValueError:
            raise HttpError(400, "Отговорите не са валиден JSON.")
        if not isinstance(answers, dict) or not isinstance(edits, list):
            raise HttpError(400, "Отговорите трябва да са JSON обект.")
        answers = {str(k): v if isinstance(v, str) else json.dumps(v, ensure_ascii=False)
                   for k, v in answers.items()}
        mark = fields.get("mark", "1") != "0"
        body, report = fill_document(source.filename, source.data, answers, mark)
        stem, ext = os.path.splitext(os.path.basename(source.filename))
        headers = []
        scenario = app.scenario("fill_cyrillic_name")
        if app.scenario("fill_no_headers") is not None:
            pass
        elif scenario is not None:
            name = scenario.get("name") or ((stem if re.search(r"[А-Яа-я]", stem) else "документ")
                                            + "-попълнен" + ext)
            headers.append(("Content-Disposition", "attachment; filename=\"%s\""
                            % urllib.parse.quote(name, safe=".-_")))
        else:
            headers.append(("Content-Disposition", "attachment; filename=\"filled%s\"" % ext))
        if app.scenario("fill_no_headers") is None:
            headers.append(("X-Edit-Report", json.dumps(report, ensure_ascii=True)))
        with app.lock:
            app.data["fills"].append({"filename": source.filename, "answers": answers,
                                      "mark": mark, "edits": edits,
                                      "filled": sum(1 for p in report if p.get("filled"))})
        return Response(200, body, content_type=docfiles.mime_for(source.filename),
                        headers=headers)

    # -- scan ------------------------------------------------------------------------------

    def find_scan(token):
        s = app.data["scans"].get(token)
        if s is None:
            raise HttpError(404, "Сканирането не е намерено.")
        return s

    @app.route(("POST",), r"/api/scan/start", auth=True)
    def scan_start(req, m):
        title = req.form().get("title", "").strip()
        token = "s-" + secrets.token_hex(6)
        with app.lock:
            app.data["scans"][token] = {"token": token, "title": title, "pages": [],
                                        "pdf": None, "doc_token": ""}
        return json_response({"batch": {"token": token, "title": title, "pages": 0}})

    @app.route(("POST",), r"/api/scan/([^/]+)/page", auth=True)
    def scan_page(req, m):
        files = [f for f in req.files() if f.field == "files"]
        if not files:
            raise HttpError(400, "Липсва изображение на страницата.")
        for f in files:
            if len(f.data) > MAX_UPLOAD:
                raise HttpError(413, "Страницата надхвърля 25 MB.")
            if not (f.data[:3] == b"\xff\xd8\xff" or f.data[:8] == b"\x89PNG\r\n\x1a\n"):
                raise HttpError(415, "„%s“ не е изображение (JPEG или PNG)." % f.filename)
        with app.lock:
            s = find_scan(m.group(1))
            if s["pdf"] is not None:
                raise HttpError(409, "Сканирането вече е завършено.")
            s["pages"] += [f.data for f in files]
            total = len(s["pages"])
        return json_response({"total": total})

    @app.route(("POST",), r"/api/scan/([^/]+)/finalize", auth=True)
    def scan_finalize(req, m):
        with app.lock:
            s = find_scan(m.group(1))
            pages = list(s["pages"])
        if not pages:
            raise HttpError(400, "Няма качени страници.")
        httpcore.sleep(min(0.15 * len(pages), 2.0))  # straightening and OCR take a moment
        pdf = docfiles.pdf_from_images(pages)
        with app.lock:
            s["pdf"] = pdf
        return json_response({"ok": True, "pdf_pages": len(pages)})

    @app.route(("POST",), r"/api/scan/([^/]+)/to-documents", auth=True)
    def scan_store(req, m):
        name = req.form().get("name", "").strip()
        with app.lock:
            s = find_scan(m.group(1))
            if s["pdf"] is None:
                raise HttpError(409, "Сканирането още не е завършено.")
            if not s["doc_token"]:
                name = name or s["title"] or time.strftime("Сканиран документ %d.%m.%Y")
                if ext_of(name) != ".pdf":
                    name += ".pdf"
                d = add_document(name, s["pdf"])
                d["text"] = "Сканиран документ (%d стр.)" % len(s["pages"])
                s["doc_token"] = d["token"]
            return json_response({"ok": True, "doc_token": s["doc_token"]})


def httpcore_escape(text):
    import html
    return html.escape(text)
