"""POST /api/ask: the streamed answer (one JSON event per line) and the plain reply object."""

import datetime
import json
import random
import re
import secrets
import time
import zlib

import answers
import docfiles
import httpcore
import lawdb
import seed
from httpcore import CutConnection, HttpError, Response, html_page, json_response

MAX_STREAM_SECONDS = 120  # a stream never runs longer; slow scenarios are cut there
CAPTCHA_WRONG = "Грешен код за сигурност. Опитайте отново."


def now_stamp():
    return datetime.datetime.now().strftime("%d.%m.%Y %H:%M")


def _iso_from_display(d):
    m = re.fullmatch(r"(\d\d)\.(\d\d)\.(\d{4})", d or "")
    return "%s-%s-%s" % (m.group(3), m.group(2), m.group(1)) if m else ""


def chunk_text(text, rnd):
    """Splits the answer into deltas of one to three words (spaces and line breaks kept)."""
    tokens = re.findall(r"\S+\s*|\s+", text)
    out, i = [], 0
    while i < len(tokens):
        n = rnd.randint(1, 3)
        out.append("".join(tokens[i:i + n]))
        i += n
    return out


class Plan:
    """The events of one answer, each with the pause before it (seconds)."""

    def __init__(self):
        self.events = []

    def add(self, delay, event):
        self.events.append([delay, event])

    def deltas(self):
        return [e for e in self.events if e[1].get("type") == "delta"]


def resolve_sources(raw, as_of):
    """Fills edition data into law sources; returns (sources, as-of notes)."""
    sources, notes = [], []
    for s in raw:
        s = dict(s)
        short, art = s.pop("short", None), s.pop("art", None)
        if s["kind"] == "law":
            try:
                a = lawdb.article(short, art, as_of) if art else lawdb.whole_act(short, as_of)
            except lawdb.LawError as e:
                if as_of:
                    notes.append(e.note())
                continue
            s.update({"at_date": a["at_date"], "issue": a["issue"], "is_current": a["is_current"],
                      "stale_by": a["stale_by"]})
        elif as_of and _iso_from_display(s.get("date", "")) > as_of:
            continue
        sources.append(s)
    return sources, notes


def many_sources():
    out = []
    pool = [(short, art) for short, law in seed.LAWS.items() for art in law["articles"]]
    for i, (short, art) in enumerate(pool[:14]):
        out.append(answers.src(short, art, round(0.95 - i * 0.03, 2)))
    while len(out) < 14:
        out.append(answers.case(list(seed.CASES)[len(out) % len(seed.CASES)], 0.4))
    return out


def build_plan(app, req, fields, files, user):
    question = fields.get("question", "").strip()
    history_text = fields.get("history", "") or "[]"
    try:
        history = json.loads(history_text)
    except ValueError:
        raise HttpError(400, "Историята на разговора не е валиден JSON.")
    if not isinstance(history, list):
        raise HttpError(400, "Историята на разговора трябва да е масив.")
    history = [h for h in history if isinstance(h, dict)]
    as_of = fields.get("as_of", "").strip()
    if as_of and (not lawdb.valid_date(as_of) or as_of > lawdb.today()):
        raise HttpError(400, "Невалидна дата „%s“ — очаква се гггг-мм-дд, не в бъдещето." % as_of)
    doc_token = fields.get("doc", "").strip()
    if not question and not files and not doc_token:
        raise HttpError(400, "Въведете въпрос.")

    rnd = random.Random(zlib.crc32(question.encode("utf-8")))
    files_note = ""
    form = None
    doc = None
    if doc_token:
        with app.lock:
            doc = next((d for d in app.data["documents"] if d["token"] == doc_token), None)
        if doc is None:
            raise HttpError(404, "Документът не е намерен.")
        if doc["status"] != "done":
            raise HttpError(409, "Документът „%s“ още не е обработен." % doc["name"])
    if files:
        parts = []
        for fobj in files:
            size = len(fobj.data)
            parts.append("„%s“ (%s)" % (fobj.filename, "%d KB" % max(1, round(size / 1024))
                                        if size >= 1024 else "%d B" % size))
        files_note = "Прикачени файлове: " + ", ".join(parts) + "."

    template = None if doc is not None else answers.template_for(question)
    pairs = answers.parse_answer_lines(question)
    last_user = next((h.get("content", "") for h in reversed(history)
                      if h.get("role") == "user" and isinstance(h.get("content"), str)), "")
    prior_template = answers.template_for(last_user)
    if app.scenario("ask_needs_input") is not None and not (pairs and prior_template):
        template = template or "lease"

    if pairs and prior_template and not template:
        topic = answers.Topic("draft", [], "", [answers.tool("ask_user")],
                              answers.drafted_document(prior_template, pairs),
                              [answers.src("ЗЗД", "36" if prior_template == "poa" else "228", 0.9)])
    elif template:
        topic = answers.Topic("form", [], "", [answers.tool("find_law", name="ЗЗД"),
                                               answers.tool("ask_user")],
                              answers.form_intro(template),
                              [answers.src("ЗЗД", "36" if template == "poa" else "228", 0.88)])
        form = answers.form(template, datetime.date.today())
    elif doc is not None:
        topic = answers.legality_answer(doc)
    elif files:
        f0 = files[0]
        lines = docfiles.docx_text(f0.data) if f0.filename.lower().endswith(".docx") else None
        text = "\n".join(lines) if lines is not None else f0.data.decode("utf-8", "replace")
        topic = answers.legality_answer({"name": f0.filename, "text": text})
        topic.tools = [answers.tool("read_my_document", part="1")] + topic.tools[3:]
    else:
        topic = answers.find_topic(question, history)

    sources, notes = resolve_sources(topic.sources, as_of)
    if app.scenario("ask_many_sources") is not None:
        sources, _ = resolve_sources(many_sources(), as_of)
    text = topic.text
    if as_of:
        text = "*Отговорът е по редакцията на законите към %s.*\n\n%s" % (lawdb.display(as_of), text)

    plan = Plan()
    plan.add(0.0, {"type": "status", "text": "Обработвам въпроса…"})
    tools = [dict(t) for t in topic.tools]
    if app.scenario("ask_two_tools") is not None:
        tools = [answers.tool("search_laws", query="трудов договор", law="Кодекс на труда"),
                 answers.tool("get_article", law="Закон за задълженията и договорите",
                              article="чл.45")]
    for t in tools:
        args = dict(t["args"])
        if as_of:
            args["as_of"] = as_of
        plan.add(rnd.uniform(0.12, 0.3), {"type": "tool", "name": t["name"], "args": args})
    first = True
    for piece in chunk_text(text, rnd):
        plan.add(rnd.uniform(0.15, 0.25) if first else rnd.uniform(0.02, 0.04),
                 {"type": "delta", "text": piece})
        first = False
    plan.add(0.05, {"type": "sources", "sources": sources, "as_of": as_of, "as_of_notes": notes})
    if form is not None:
        plan.add(0.05, {"type": "needs_input", "form": form})

    chat_token = fields.get("chat", "").strip()
    with app.lock:
        existing = next((c for c in app.data["chats"] if c["token"] == chat_token), None)
    if existing is not None:
        title, is_new = existing["title"], False
    else:
        chat_token = "c-" + secrets.token_hex(4)
        title = topic.title or (question[:60] if question else "Разговор за документ")
        is_new = True
    done = {"type": "done", "files_note": files_note, "chat_token": chat_token,
            "chat_title": title, "chat_new": is_new}
    plan.add(0.02, done)

    def save():
        user_msgs = [{"role": "user", "content": question}] if question else []
        if files_note:
            user_msgs.append({"role": "user", "content": files_note})
        msgs = user_msgs + [{"role": "assistant", "content": text}]
        with app.lock:
            chats = app.data["chats"]
            chat = next((c for c in chats if c["token"] == chat_token), None)
            if chat is None:
                chat = {"token": chat_token, "title": title, "updated": "", "messages": []}
            else:
                chats.remove(chat)
            chat["messages"] += msgs
            chat["updated"] = now_stamp()
            chats.insert(0, chat)

    plan.save = save
    plan.reply = {"answer": text, "files_note": files_note, "chat_token": chat_token,
                  "chat_title": title, "chat_new": is_new, "sources": sources, "as_of": as_of,
                  "as_of_notes": notes}
    return plan


def apply_fault_scenarios(app, plan):
    """Rewrites the plan for the ask_* scenarios. Returns the cut mode: None, 'after', 'before'."""
    sc = app.scenario
    deltas = plan.deltas()
    if sc("ask_fast") is not None:
        args = sc("ask_fast")
        count = max(0, min(int(args.get("count", 200)), 100000))
        interval = max(0, min(int(args.get("interval_ms", 0)), 10000)) / 1000.0
        others = [e for e in plan.events if e[1].get("type") != "delta"]
        head = [e for e in others if e[1].get("type") in ("status", "tool")]
        tail = [e for e in others if e[1].get("type") not in ("status", "tool")]
        fast = [[interval, {"type": "delta", "text": "дума%d " % (i + 1)}] for i in range(count)]
        plan.events = head + fast + tail
        plan.reply["answer"] = "".join(e[1]["text"] for e in fast)
        deltas = fast
    if sc("ask_slow") is not None:
        interval = max(1, min(int(sc("ask_slow").get("interval_ms", 500)), 10000)) / 1000.0
        for e in deltas:
            e[0] = interval
    if sc("ask_error_after_deltas") is not None:
        args = sc("ask_error_after_deltas")
        n = max(0, int(args.get("count", 5)))
        message = args.get("message", "Услугата е временно претоварена. Опитайте отново след минута.")
        cut_at = plan.events.index(deltas[min(n, len(deltas)) - 1]) + 1 if n and deltas else \
            next(i for i, e in enumerate(plan.events) if e[1].get("type") == "delta")
        plan.events = plan.events[:cut_at] + [[0.05, {"type": "error", "error": message}]]
        plan.save = lambda: None
    if sc("ask_plain_after_events") is not None:
        sources = next((e for e in plan.events if e[1].get("type") == "sources"),
                       [0, {"type": "sources", "sources": [{"law": "Кодекс на труда",
                                                            "ref": "чл. 326"}]}])
        form = {"type": "needs_input",
                "form": {"id": "lease", "title": "Данни за договора",
                         "fields": [{"name": "landlord", "label": "Наемодател"}]}}
        plan.events = [[0.01, sources[1]], [0.01, form],
                       [0.01, {"answer": "Простият отговор."}]]
        return None
    if sc("ask_cut_after_deltas") is not None:
        n = max(1, int(sc("ask_cut_after_deltas").get("count", 5)))
        cut_at = plan.events.index(deltas[min(n, len(deltas)) - 1]) + 1
        plan.events = plan.events[:cut_at]
        return "after"
    if sc("ask_cut_before_any") is not None:
        if sc("ask_cut_before_any").get("tools"):
            plan.events = [e for e in plan.events if e[1].get("type") in ("tool", "status")]
        else:
            plan.events = []
        return "before"
    return None


def register(app):
    @app.route(("POST",), r"/api/ask", auth=True)
    def ask(req, m):
        if app.scenario("ask_html") is not None:
            status = int(app.scenario("ask_html").get("status", 502))
            return html_page(status, httpcore.REASONS.get(status, "Error"),
                             "nginx — услугата временно не отговаря.")
        fields = req.form()
        files = req.files()
        captcha = fields.get("captcha", "").strip()
        with app.lock:
            expected = app.captcha
            app.captcha = seed.new_captcha_text()  # each code is good for one question
        if app.scenario("captcha_any") is None and captcha != expected:
            return json_response({"captcha": True, "error": CAPTCHA_WRONG}, 400)
        try:
            plan = build_plan(app, req, fields, files, req.user)
        except HttpError as e:
            return json_response({"captcha": False, "error": e.message}, e.status)

        stream = fields.get("stream", "") == "1"
        if not stream or app.scenario("ask_plain_object") is not None:
            plan.save()
            return json_response(plan.reply)

        cut = apply_fault_scenarios(app, plan)
        eol = "\r\n" if app.scenario("ask_crlf") is not None else "\n"

        def run(writer):
            deadline = time.monotonic() + MAX_STREAM_SECONDS
            for delay, event in plan.events:
                if delay and (not httpcore.sleep(delay) or time.monotonic() > deadline):
                    raise CutConnection()
                writer.write(json.dumps(event, ensure_ascii=False) + eol)
                if event.get("type") == "done":
                    plan.save()
            if cut:
                httpcore.sleep(0.05)
                raise CutConnection()

        return Response(200, content_type="application/x-ndjson; charset=utf-8",
                        headers=[("Cache-Control", "no-cache"), ("X-Accel-Buffering", "no")],
                        stream=run, chunked=app.scenario("ask_chunked") is not None)
