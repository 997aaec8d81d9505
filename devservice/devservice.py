#!/usr/bin/env python3
"""Stand-in for the Vandrilex legal-assistant service, for tests and demos.

    python3 devservice/devservice.py --port PORT --state-dir DIR [--scenario NAME[:k=v,...]]...

Serves HTTPS on 127.0.0.1 with a certificate from a CA made at start (DIR/ca.pem), prints
`ready https://127.0.0.1:PORT` once it listens, and stops on SIGTERM/SIGINT or when its parent
exits. See README.md beside this file for the endpoints, demo accounts and scenarios.
"""

import argparse
import os
import re
import secrets
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ask  # noqa: E402
import auth  # noqa: E402
import chats  # noqa: E402
import documents  # noqa: E402
import httpcore  # noqa: E402
from httpcore import HttpError, Request, html_page, json_response  # noqa: E402
import seed  # noqa: E402
import tlsutil  # noqa: E402

SCENARIOS = [
    "no_csrf", "root_500",
    "me_404", "login_429", "session_expired", "html_errors",
    "ask_cut_after_deltas", "ask_cut_before_any", "ask_chunked", "ask_html",
    "ask_error_after_deltas", "ask_plain_object", "ask_crlf", "ask_two_tools", "ask_slow",
    "ask_fast", "ask_needs_input", "ask_many_sources", "captcha_any",
    "upload_413", "fill_cyrillic_name",
    "version_newer", "suggest_fail", "export_fail", "law_not_found",
    # extensions
    "device_foreign_url", "fill_no_headers", "upload_html",
    "silent", "half_headers", "endless_body", "ask_plain_after_events", "chat_slow",
]

MAX_LOG = 500
LOG_BODY = 16 * 1024


class Route:
    def __init__(self, methods, pattern, func, csrf, auth):
        self.methods = methods
        self.regex = re.compile("^" + pattern + "$")
        self.func = func
        self.csrf = csrf
        self.auth = auth


class App:
    """Routing, CSRF, sessions and the shared in-memory state. One lock guards the state."""

    def __init__(self, state_dir):
        self.state_dir = state_dir
        self.lock = threading.RLock()
        self.routes = []
        self.reset()

    # -- state -----------------------------------------------------------------------------

    def reset(self):
        with self.lock:
            self.data = seed.build()
            self.scenarios = {}
            self.requests = []
            self.sessions = {}
            self.devices = {}
            self.last_device = None
            self.captcha = seed.new_captcha_text()

    def scenario(self, name):
        """The args of scenario `name` when it is on, else None."""
        with self.lock:
            return self.scenarios.get(name)

    def set_scenario(self, name, on, args=None):
        if name not in SCENARIOS:
            raise HttpError(400, "Непознат сценарий: %s" % name, {"known": SCENARIOS})
        with self.lock:
            if on:
                self.scenarios[name] = dict(args or {})
            else:
                self.scenarios.pop(name, None)

    # -- sessions --------------------------------------------------------------------------

    def new_session(self, email, mfa_pending=False):
        sid = secrets.token_hex(16)
        with self.lock:
            self.sessions[sid] = {"email": email, "mfa_pending": mfa_pending,
                                  "created": time.time()}
        return sid

    def session(self, req):
        """(sid, session dict, user dict) of the request's cookie, or (None, None, None)."""
        if self.scenario("session_expired") is not None:
            return None, None, None
        sid = req.cookies.get("sessionid", "")
        with self.lock:
            s = self.sessions.get(sid)
            if s is None:
                return None, None, None
            user = self.data["users"].get(s["email"])
            if user is None or user.get("deleted"):
                return None, None, None
            return sid, s, user

    def require_user(self, req):
        sid, s, user = self.session(req)
        if s is None:
            raise HttpError(403, "Необходим е вход в профила.", {"authenticated": False})
        if s["mfa_pending"]:
            raise HttpError(403, "Входът не е завършен — въведете кода от имейла.",
                            {"mfa_required": True})
        return user

    # -- routing ---------------------------------------------------------------------------

    def route(self, methods, pattern, csrf=True, auth=False):
        def wrap(func):
            self.routes.append(Route(methods, pattern, func, csrf, auth))
            return func
        return wrap

    def check_csrf(self, req):
        token = req.cookies.get("csrftoken", "")
        header = req.headers.get("x-csrftoken", "")
        if not token:
            raise HttpError(403, "CSRF проверката не мина: липсва бисквитката csrftoken.")
        if header != token:
            raise HttpError(403, "CSRF проверката не мина: заглавката X-CSRFToken не съвпада.")
        if not req.headers.get("referer") and not req.headers.get("origin"):
            raise HttpError(403, "CSRF проверката не мина: липсва Referer/Origin.")

    def log_request(self, req):
        if req.path.startswith("/__control"):
            return None
        headers = dict(req.headers)
        if "cookie" in headers:  # cookie names stay visible, the session value does not
            headers["cookie"] = "; ".join(
                "%s=%s" % (k, "<redacted>" if k == "sessionid" else v)
                for k, v in req.cookies.items())
        body = httpcore.body_text(req.body, LOG_BODY)
        entry = {"method": req.method, "path": req.path, "query": req.raw_query,
                 "connection": req.connection, "http_version": req.http_version,
                 "headers": headers, "body": body,
                 "body_size": len(req.body), "status": 0}
        with self.lock:
            self.requests.append(entry)
            del self.requests[:-MAX_LOG]
        return entry

    def dispatch(self, handler, body):
        req = None
        entry = None
        try:
            req = Request(handler, body)
            req.handler = handler
            entry = self.log_request(req)
            if not req.path.startswith("/__control") and self.connection_fault(req, handler):
                return
            resp = self.run_route(req)
        except HttpError as e:
            resp = error_response(e)
        except Exception:
            import traceback
            traceback.print_exc(file=sys.stderr)
            resp = json_response({"error": "Вътрешна грешка на услугата."}, 500)
        if resp is None:  # the endpoint handled the socket itself
            return
        if (resp.status >= 400 and req is not None and not req.path.startswith("/__")
                and self.scenario("html_errors") is not None
                and not any(h[0] == "Content-Type" and h[1].startswith("text/html")
                            for h in resp.headers)):
            html = html_page(resp.status, httpcore.REASONS.get(resp.status, "Грешка"),
                             "Възникна грешка при обработката на заявката.")
            html.headers += [h for h in resp.headers if h[0] == "Set-Cookie"]
            resp = html
        if entry is not None:
            entry["status"] = resp.status
        handler.write_response(resp)

    def connection_fault(self, req, handler):
        """The silent, half_headers and endless_body scenarios: answers on the socket itself.

        Returns True when the request was handled here."""
        silent = self.scenario("silent")
        if silent is not None:
            httpcore.hold_socket(handler, float(silent.get("seconds", 60)))
            return True
        half = self.scenario("half_headers")
        if half is not None and req.path == half.get("path", "/"):
            handler.response_started = True
            handler.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                b"Set-Cookie: csrftoken=" + b"h" * 32 + b"; Path=/\r\nX-Half: ")
            handler.wfile.flush()
            handler.cut = bool(half.get("cut", False))
            return True
        endless = self.scenario("endless_body")
        if endless is not None and req.path == endless.get("path", "/api/me"):
            httpcore.endless_body(handler, endless.get("fill", "bytes"),
                                  float(endless.get("seconds", 120)))
            return True
        return False

    def run_route(self, req):
        allowed = []
        for r in self.routes:
            m = r.regex.match(req.path)
            if not m:
                continue
            if r.methods != "*" and req.method not in r.methods:
                allowed.extend(r.methods)
                continue
            if r.csrf and req.method not in ("GET", "HEAD", "OPTIONS"):
                self.check_csrf(req)
            if r.auth:
                req.user = self.require_user(req)
            return r.func(req, m)
        if allowed:
            raise HttpError(405, "Методът %s не е разрешен тук." % req.method)
        raise HttpError(404, "Няма такъв адрес: %s" % req.path)



def error_response(e):
    obj = {"error": e.message}
    obj.update(e.extra)
    return json_response(obj, e.status)


# ---------------------------------------------------------------------------------------------
# Session core and test endpoints


def register_core(app):
    @app.route(("GET", "HEAD"), "/", csrf=False)
    def root(req, m):
        if app.scenario("root_500") is not None:
            return html_page(500, "Internal Server Error", "Сървърът срещна неочаквана грешка.")
        resp = html_page(200, "Vandrilex", "Правен асистент. Влезте от приложението.")
        if app.scenario("no_csrf") is None:
            token = req.cookies.get("csrftoken", "")
            if not re.fullmatch(r"[A-Za-z0-9]{32,64}", token):
                token = secrets.token_urlsafe(32).replace("-", "a").replace("_", "b")[:32]
            resp.set_cookie("csrftoken", token, max_age=31449600)
        return resp

    @app.route("*", r"/__echo(/.*)?", csrf=False)
    def echo(req, m):
        return json_response({
            "method": req.method, "path": req.path, "query": req.raw_query,
            "headers": req.headers, "cookies": req.cookies,
            "body": httpcore.body_text(req.body), "body_b64": httpcore.b64(req.body),
            "connection": req.connection, "http_version": req.http_version})

    @app.route(("GET",), r"/__bad_reason", csrf=False)
    def bad_reason(req, m):
        # A reason phrase with a byte that is not UTF-8 (0xFF).
        return httpcore.Response(502, "<p>x</p>", "text/html; charset=utf-8",
                                 reason="Лош \udcff шлюз")

    @app.route("*", r"/__stall", csrf=False)
    def stall(req, m):
        httpcore.hold_socket(req.handler, 60)
        return None

    @app.route(("GET",), r"/__cookies", csrf=False)
    def cookies(req, m):
        resp = json_response({"set": req.query.get("set", [])})
        for item in req.query.get("set", []):
            name, eq, value = item.partition("=")
            if not eq or not re.fullmatch(r"[A-Za-z0-9_\-.]+", name) or \
                    any(ord(ch) < 32 or ch == ";" for ch in value):
                raise HttpError(400, "Невалидна бисквитка: %s" % item)
            resp.header("set-cookie" if req.arg("lower") else "Set-Cookie",
                        "%s=%s; Path=/" % (name, value))
        return resp

    # -- control ---------------------------------------------------------------------------

    @app.route(("POST",), r"/__control/reset", csrf=False)
    def control_reset(req, m):
        app.reset()
        return json_response({"ok": True})

    @app.route(("POST",), r"/__control/scenario", csrf=False)
    def control_scenario(req, m):
        obj = req.json()
        name = obj.get("name")
        if not isinstance(name, str):
            raise HttpError(400, "Липсва име на сценарий.")
        args = obj.get("args") or {}
        if not isinstance(args, dict):
            raise HttpError(400, "\"args\" трябва да е обект.")
        app.set_scenario(name, obj.get("on", True) is not False, args)
        return json_response({"ok": True, "scenarios": sorted(app.scenarios)})

    @app.route(("GET",), r"/__control/state", csrf=False)
    def control_state(req, m):
        with app.lock:
            return json_response(control_snapshot(app))

    @app.route(("POST",), r"/__control/device", csrf=False)
    def control_device(req, m):
        obj = req.json()
        code, status = obj.get("code"), obj.get("status")
        if not isinstance(code, str) or status not in ("approved", "pending", "unknown", "refused"):
            raise HttpError(400, "Нужни са \"code\" и \"status\" (approved|pending|unknown|refused).")
        email = obj.get("email", "demo@vandrilex.test")
        with app.lock:
            dev = app.devices.get(code)
            if dev is None:
                dev = {"code": code, "status": status, "email": email, "created": time.time()}
                app.devices[code] = dev
            dev["status"] = status
            if isinstance(email, str) and email in app.data["users"]:
                dev["email"] = email
            app.last_device = code
            return json_response({"ok": True, "device": dev})

    @app.route(("POST",), r"/__control/session", csrf=False)
    def control_session(req, m):
        obj = req.json()
        email = obj.get("email", "demo@vandrilex.test")
        if email not in app.data["users"]:
            raise HttpError(400, "Непознат потребител.")
        sid = app.new_session(email, bool(obj.get("mfa_pending", False)))
        return json_response({"ok": True, "sessionid": sid})


def control_snapshot(app):
    d = app.data
    device = dict(app.devices[app.last_device]) if app.last_device in app.devices else {}
    return {
        "captcha": app.captcha,
        "scenarios": [{"name": k, "args": v} for k, v in sorted(app.scenarios.items())],
        "requests": app.requests,
        "device": device,
        "devices": list(app.devices.values()),
        "sessions": [{"email": s["email"], "mfa_pending": s["mfa_pending"]}
                     for s in app.sessions.values()],
        "users": [{"email": e, "agreement_required": u["agreement_required"],
                   "deleted": u.get("deleted", False)} for e, u in d["users"].items()],
        "documents": [dict(documents.public(x), text=x.get("text", ""))
                      for x in d["documents"]],
        "chats": d["chats"],
        "scans": [{"token": s["token"], "title": s["title"], "pages": len(s["pages"]),
                   "finalized": s["pdf"] is not None, "doc_token": s["doc_token"]}
                  for s in d["scans"].values()],
        "reports": d["reports"],
        "fills": d["fills"],
        "exports": d["exports"],
    }


# ---------------------------------------------------------------------------------------------
# Process


def parse_scenario_flag(text):
    """NAME or NAME:key=value,key=value (numbers become numbers)."""
    name, _, rest = text.partition(":")
    args = {}
    for item in filter(None, rest.split(",")):
        k, _, v = item.partition("=")
        try:
            args[k] = int(v)
        except ValueError:
            args[k] = v
    return name, args


def build_app(state_dir):
    app = App(state_dir)
    register_core(app)
    for module in (auth, ask, chats, documents):
        module.register(app)
    return app


def main(argv=None):
    p = argparse.ArgumentParser(description="Stand-in Vandrilex service (HTTPS on 127.0.0.1).")
    p.add_argument("--port", type=int, default=8443)
    p.add_argument("--state-dir", required=True)
    p.add_argument("--scenario", action="append", default=[],
                   help="switch a scenario on at start: NAME or NAME:key=value,...")
    p.add_argument("--verbose", action="store_true", help="log requests to stderr")
    args = p.parse_args(argv)

    state_dir = os.path.abspath(args.state_dir)
    cert, key = tlsutil.make_certificates(state_dir)
    app = build_app(state_dir)
    for flag in args.scenario:
        name, sargs = parse_scenario_flag(flag)
        try:
            app.set_scenario(name, True, sargs)
        except HttpError as e:
            sys.stderr.write("devservice: %s\n" % e.message)
            return 2

    server = httpcore.Server(args.port, app, tlsutil.server_context(cert, key), args.verbose)
    stop = threading.Event()

    def on_signal(signum, frame):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    parent = os.getppid()
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              daemon=True)
    thread.start()
    sys.stdout.write("ready https://127.0.0.1:%d\n" % server.server_port)
    sys.stdout.flush()
    while not stop.wait(0.5):
        if os.getppid() != parent:
            break
    httpcore.stopping.set()
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
