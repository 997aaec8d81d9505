"""Saved conversations, suggestions, content reports, answer export, version, law and court act
texts, and the web pages the client opens in a browser."""

import datetime
import re

import answers
import docfiles
import lawdb
import httpcore
import seed
from httpcore import HttpError, Response, html_page, json_response

VERSION_CURRENT = "1.0.4"
VERSION_NEWER = "1.1.0"

EXPORT_TYPES = {
    "pdf": "application/pdf",
    "docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "md": "text/markdown; charset=utf-8",
    "txt": "text/plain; charset=utf-8",
}

REPORT_REASONS = {"wrong", "outdated", "harmful", "other", "inaccurate", "offensive", "spam"}


def chat_summary(c):
    return {"token": c["token"], "title": c["title"], "updated": c["updated"],
            "messages": len(c["messages"])}


def ascii_filename(name, ext):
    base = re.sub(r"[^A-Za-z0-9._-]+", "-", docfiles.transliterate(name)).strip("-.") or "document"
    return base[:60] + "." + ext


def register(app):
    # -- conversations ---------------------------------------------------------------------

    @app.route(("GET",), r"/api/chats", csrf=False, auth=True)
    def list_chats(req, m):
        with app.lock:
            return json_response({"chats": [chat_summary(c) for c in app.data["chats"]]})

    def find_chat(token):
        chat = next((c for c in app.data["chats"] if c["token"] == token), None)
        if chat is None:
            raise HttpError(404, "Разговорът не е намерен.")
        return chat

    @app.route(("GET",), r"/api/chats/([^/]+)", csrf=False, auth=True)
    def get_chat(req, m):
        slow = app.scenario("chat_slow")
        if slow is not None:
            httpcore.sleep(max(0, min(int(slow.get("delay_ms", 400)), 10000)) / 1000.0)
        with app.lock:
            chat = find_chat(m.group(1))
            return json_response({"token": chat["token"], "title": chat["title"],
                                  "updated": chat["updated"], "messages": chat["messages"]})

    @app.route(("POST",), r"/api/chats/([^/]+)/delete", auth=True)
    def delete_chat(req, m):
        with app.lock:
            chat = find_chat(m.group(1))
            app.data["chats"].remove(chat)
        return json_response({"ok": True, "deleted": m.group(1)})

    @app.route(("POST",), r"/api/chats/([^/]+)/rename", auth=True)
    def rename_chat(req, m):
        title = req.json().get("title")
        if not isinstance(title, str) or not title.strip():
            raise HttpError(400, "Заглавието не може да е празно.")
        if len(title) > 200:
            raise HttpError(400, "Заглавието е твърде дълго (до 200 знака).")
        with app.lock:
            chat = find_chat(m.group(1))
            chat["title"] = title.strip()
            return json_response({"ok": True, "chat": chat_summary(chat)})

    # -- suggestions, reports, export ------------------------------------------------------

    @app.route(("POST",), r"/api/suggest", auth=True)
    def suggest(req, m):
        if app.scenario("suggest_fail") is not None:
            raise HttpError(503, "Предложенията са временно недостъпни.")
        history = req.json().get("history")
        if not isinstance(history, list):
            raise HttpError(400, "Липсва историята на разговора.")
        history = [h for h in history if isinstance(h, dict)]
        return json_response({"suggestions": answers.suggestions(history)})

    @app.route(("POST",), r"/api/report-content", auth=True)
    def report(req, m):
        obj = req.json()
        reason = obj.get("reason")
        if not isinstance(reason, str) or not reason.strip():
            raise HttpError(400, "Изберете вид на проблема.")
        answer = obj.get("answer")
        if not isinstance(answer, str) or not answer.strip():
            raise HttpError(400, "Липсва текстът на отговора.")
        entry = {k: obj.get(k) for k in ("reason", "note", "answer", "question", "chat_token",
                                         "channel")}
        entry["at"] = datetime.datetime.now().isoformat(timespec="seconds")
        with app.lock:
            app.data["reports"].append(entry)
            n = len(app.data["reports"])
        return json_response({"ok": True, "id": "r-%04d" % n})

    @app.route(("POST",), r"/api/export", auth=True)
    def export(req, m):
        if app.scenario("export_fail") is not None:
            raise HttpError(500, "Експортът не успя — опитайте отново.")
        obj = req.json()
        content, fmt = obj.get("content"), obj.get("format")
        filename = obj.get("filename") if isinstance(obj.get("filename"), str) else ""
        if not isinstance(content, str) or not content.strip():
            raise HttpError(400, "Няма съдържание за експорт.")
        if fmt not in EXPORT_TYPES:
            raise HttpError(400, "Непознат формат „%s“." % fmt)
        title = filename or "документ"
        if fmt == "pdf":
            body = docfiles.make_pdf(content, title)
        elif fmt == "docx":
            body = docfiles.make_docx(content)
        elif fmt == "md":
            body = content.encode("utf-8")
        else:
            body = docfiles.plain_text(content).encode("utf-8")
        with app.lock:
            app.data["exports"].append({"format": fmt, "filename": filename, "size": len(body)})
        disp = "attachment; filename=\"%s\"" % ascii_filename(title, fmt)
        return Response(200, body, content_type=EXPORT_TYPES[fmt],
                        headers=[("Content-Disposition", disp)])

    @app.route(("GET",), r"/api/version", csrf=False)
    def version(req, m):
        newer = app.scenario("version_newer")
        ver = str(newer.get("version", VERSION_NEWER)) if newer is not None else VERSION_CURRENT
        os_tag = req.arg("os", "lin")
        obj = {"version": ver, "os": os_tag,
               "download_url": req.base_url + "/download/%s/%s/installer.zip" % (os_tag, ver),
               "notes": "Подобрена работа с документи и по-бързо зареждане на историята."}
        if newer is not None:
            for key in ("download_url", "url_template", "download_base"):
                if key in newer:
                    obj[key] = newer[key]
        return json_response(obj)

    # -- law and court acts ----------------------------------------------------------------

    @app.route(("GET",), r"/api/law", csrf=False, auth=True)
    def law(req, m):
        name = req.arg("law").strip()
        art = req.arg("art").strip()
        as_of = req.arg("as_of").strip()
        if app.scenario("law_not_found") is not None:
            return json_response({"law": name, "error": "Текстът на „%s %s“ не е намерен."
                                  % (name, ("чл. " + art) if art else "")}, 404)
        if not name:
            raise HttpError(400, "Липсва име на закона.")
        if as_of and not lawdb.valid_date(as_of):
            raise HttpError(400, "Невалидна дата „%s“." % as_of)
        try:
            if art:
                obj = lawdb.article(name, art, as_of)
                obj.pop("short", None)
            else:
                obj = lawdb.whole_act(name, as_of)
        except lawdb.LawError as e:
            return json_response({"law": e.law, "ref": e.ref, "error": e.message,
                                  "missing": e.missing}, 404)
        return json_response(obj)

    @app.route(("GET",), r"/api/case/(.+)", csrf=False, auth=True)
    def case_text(req, m):
        ref = m.group(1)
        c = seed.CASES.get(ref)
        if c is None:
            c = next((v for v in seed.CASES.values() if v["ref"] == ref), None)
        if c is None:
            return json_response({"ref": ref, "error": "Актът „%s“ не е намерен." % ref}, 404)
        return json_response(dict(c))

    # -- pages opened in the browser -------------------------------------------------------

    pages = {
        "/accounts/signup/": ("Регистрация", "Създайте профил в Vandrilex."),
        "/accounts/password/reset/": ("Забравена парола", "Въведете имейла си, за да получите "
                                      "връзка за нова парола."),
        "/agreement": ("Потребителско споразумение", "Пълният текст на споразумението."),
        "/gdpr": ("Политика за поверителност", "Как обработваме личните ви данни."),
        "/iztochnitsi": ("Официални източници", "Държавен вестник, EUR-Lex, Единен портал за "
                         "електронно правосъдие."),
    }

    @app.route(("GET",), r"(/accounts/signup/|/accounts/password/reset/|/agreement|/gdpr|"
               r"/iztochnitsi)", csrf=False)
    def page(req, m):
        title, text = pages[m.group(1)]
        return html_page(200, title, text)

    @app.route(("GET",), r"/download/([a-z]+)/([0-9.]+)/installer\.zip", csrf=False)
    def installer(req, m):
        return Response(200, b"PK\x05\x06" + b"\x00" * 18, content_type="application/zip")

