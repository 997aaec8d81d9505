#!/usr/bin/env python3
"""Self-test of the stand-in service: starts it on port 0 and talks to it over TLS."""

import base64
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))


class Reply:
    def __init__(self, status, reason, headers, body):
        self.status = status
        self.reason = reason
        self.headers = headers  # list of (name, value)
        self.body = body

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def all(self, name):
        return [v for k, v in self.headers if k.lower() == name.lower()]

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def events(self):
        out = []
        for line in re.split(rb"\r\n|\n|\r", self.body):
            if line.strip():
                out.append(json.loads(line))
        return out


class Client:
    """A tiny client with a cookie jar and the CSRF headers the real client sends."""

    def __init__(self, service, ca=None):
        self.service = service
        self.ctx = ssl.create_default_context(cafile=ca or service.ca)
        self.jar = {}

    def request(self, method, path, body=b"", headers=None, csrf=None, version11=True):
        headers = dict(headers or {})
        if csrf is None:
            csrf = method == "POST"
        if csrf:
            if "csrftoken" not in self.jar:
                self.request("GET", "/", csrf=False)
            headers["X-CSRFToken"] = self.jar.get("csrftoken", "")
            headers["Referer"] = self.service.url + "/"
            headers["Origin"] = self.service.url
        if self.jar:
            headers["Cookie"] = "; ".join("%s=%s" % kv for kv in self.jar.items())
        if isinstance(body, str):
            body = body.encode("utf-8")
        conn = http.client.HTTPSConnection("127.0.0.1", self.service.port, context=self.ctx,
                                           timeout=30)
        if not version11:
            conn._http_vsn, conn._http_vsn_str = 10, "HTTP/1.0"
        conn.request(method, path, body=body if body or method == "POST" else None,
                     headers=headers)
        resp = conn.getresponse()
        data = resp.read()
        conn.close()
        for v in resp.headers.get_all("Set-Cookie") or []:
            name, _, rest = v.partition("=")
            value = rest.split(";")[0]
            if "Max-Age=0" in v:
                self.jar.pop(name, None)
            else:
                self.jar[name] = value
        return Reply(resp.status, resp.reason, resp.getheaders(), data)

    def form(self, path, **fields):
        return self.request("POST", path, urllib.parse.urlencode(fields),
                            {"Content-Type": "application/x-www-form-urlencoded"})

    def post_json(self, path, obj):
        return self.request("POST", path, json.dumps(obj),
                            {"Content-Type": "application/json; charset=utf-8"})

    def multipart(self, path, texts=(), files=(), boundary="----VandrilexBoundary0001"):
        body = b""
        for name, value in texts:
            body += ("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                     % (boundary, name, value)).encode("utf-8")
        for name, filename, ctype, data in files:
            body += ("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                     "Content-Type: %s\r\n\r\n" % (boundary, name, filename, ctype)).encode("utf-8")
            body += data + b"\r\n"
        body += ("--%s--\r\n" % boundary).encode("ascii")
        return self.request("POST", path, body,
                            {"Content-Type": "multipart/form-data; boundary=" + boundary})

    def login(self, email="demo@vandrilex.test"):
        self.request("GET", "/", csrf=False)
        self.form("/accounts/login/", login=email, password="demo1234")
        return self.request("GET", "/api/me").json()

    def ask(self, question, version11=False, **extra):
        fields = {"stream": "1", "question": question, "captcha": self.service.captcha(),
                  "chat": "", "history": "[]"}
        fields.update(extra)
        return self.request("POST", "/api/ask", urllib.parse.urlencode(fields),
                            {"Content-Type": "application/x-www-form-urlencoded"},
                            version11=version11)


class Service:
    def __init__(self, *args):
        self.dir = tempfile.mkdtemp(prefix="devservice-test-")
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "devservice.py"),
                                      "--port", "0", "--state-dir", self.dir] + list(args),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.ready_line = self.proc.stdout.readline().decode("utf-8")
        m = re.fullmatch(r"ready https://127\.0\.0\.1:(\d+)\n", self.ready_line)
        if not m:
            self.stop()
            raise RuntimeError("no ready line: %r" % self.ready_line)
        self.port = int(m.group(1))
        self.url = "https://127.0.0.1:%d" % self.port
        self.ca = os.path.join(self.dir, "ca.pem")
        self.wrong_ca = os.path.join(self.dir, "wrong-ca.pem")
        self.control = Client(self)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def state(self):
        return self.control.request("GET", "/__control/state", csrf=False).json()

    def captcha(self):
        return self.state()["captcha"]

    def reset(self):
        assert self.control.request("POST", "/__control/reset", csrf=False).status == 200

    def scenario(self, name, on=True, args=None):
        obj = {"name": name, "on": on}
        if args is not None:
            obj["args"] = args
        r = self.control.request("POST", "/__control/scenario", json.dumps(obj), csrf=False)
        assert r.status == 200, r.body


SERVICE = None


def setUpModule():
    global SERVICE
    SERVICE = Service()


def tearDownModule():
    SERVICE.stop()


class Base(unittest.TestCase):
    def setUp(self):
        SERVICE.reset()
        self.s = SERVICE
        self.c = Client(SERVICE)


class ProcessTest(unittest.TestCase):
    def test_ready_line_certificates_and_sigterm(self):
        svc = Service()
        try:
            self.assertTrue(os.path.exists(svc.ca) and os.path.exists(svc.wrong_ca))
            self.assertEqual(Client(svc).request("GET", "/").status, 200)
            with self.assertRaises(ssl.SSLCertVerificationError):
                Client(svc, ca=svc.wrong_ca).request("GET", "/")
            svc.proc.send_signal(signal.SIGTERM)
            self.assertEqual(svc.proc.wait(10), 0)
        finally:
            svc.stop()

    def test_exits_when_parent_dies(self):
        d = tempfile.mkdtemp()
        try:
            # The intermediate shell starts the service and exits at once.
            script = ("import subprocess,sys; p=subprocess.Popen([sys.executable, %r, '--port', '0',"
                      " '--state-dir', %r], stdout=subprocess.PIPE); line=p.stdout.readline();"
                      " print(p.pid, line.decode().strip(), flush=True)"
                      % (os.path.join(HERE, "devservice.py"), d))
            out = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE,
                                 timeout=30).stdout.decode()
            pid = int(out.split()[0])
            self.assertIn("ready https://127.0.0.1:", out)
            deadline = time.time() + 10
            while time.time() < deadline:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
            else:
                os.kill(pid, signal.SIGKILL)
                self.fail("service outlived its parent")
        finally:
            shutil.rmtree(d, ignore_errors=True)

    def test_scenario_flag(self):
        svc = Service("--scenario", "root_500")
        try:
            self.assertEqual(Client(svc).request("GET", "/").status, 500)
        finally:
            svc.stop()


class SessionCoreTest(Base):
    def test_root_sets_csrf_cookie_and_closes(self):
        r = self.c.request("GET", "/")
        self.assertEqual(r.status, 200)
        self.assertIn("csrftoken", self.c.jar)
        self.assertEqual(r.header("Connection"), "close")

    def test_no_csrf_and_root_500(self):
        self.s.scenario("no_csrf")
        r = self.c.request("GET", "/")
        self.assertEqual(r.status, 200)
        self.assertNotIn("csrftoken", self.c.jar)
        self.s.scenario("no_csrf", False)
        self.s.scenario("root_500")
        r = self.c.request("GET", "/")
        self.assertEqual((r.status, r.reason), (500, "Internal Server Error"))
        self.assertIn(b"<html", r.body)

    def test_csrf_is_enforced_on_posts(self):
        self.c.request("GET", "/")
        token = self.c.jar["csrftoken"]
        base = {"Content-Type": "application/x-www-form-urlencoded",
                "Cookie": "csrftoken=" + token}
        cases = [
            ({}, 403),
            ({"X-CSRFToken": "wrong", "Referer": self.s.url + "/"}, 403),
            ({"X-CSRFToken": token}, 403),  # no Referer/Origin
            ({"X-CSRFToken": token, "Origin": self.s.url}, 200),
        ]
        for extra, status in cases:
            h = dict(base, **extra)
            raw = Client(self.s)
            r = raw.request("POST", "/accounts/login/", "login=x&password=y", h, csrf=False)
            self.assertEqual(r.status, status, extra)
            if status == 403:
                self.assertIn("CSRF", r.json()["error"])

    def test_echo_reports_request(self):
        self.c.jar["a"] = "1"
        r = self.c.request("POST", "/__echo/x?y=%D0%B6", "тяло", {"X-Test": "1"}, csrf=False,
                           version11=False)
        e = r.json()
        self.assertEqual((e["method"], e["path"], e["query"]), ("POST", "/__echo/x", "y=%D0%B6"))
        self.assertEqual(e["headers"]["x-test"], "1")
        self.assertEqual(e["cookies"], {"a": "1"})
        self.assertEqual(e["body"], "тяло")
        self.assertEqual(base64.b64decode(e["body_b64"]), "тяло".encode())
        self.assertEqual(e["http_version"], "HTTP/1.0")
        second = self.c.request("GET", "/__echo", csrf=False).json()
        self.assertGreater(second["connection"], e["connection"])

    def test_cookies_endpoint(self):
        r = self.c.request("GET", "/__cookies?set=a=1&set=b=%D0%B6")
        cookies = [v.encode("latin-1").decode("utf-8") for v in r.all("Set-Cookie")]
        self.assertEqual(cookies, ["a=1; Path=/", "b=ж; Path=/"])

    def test_stall_holds_then_client_gives_up(self):
        sock = socket.create_connection(("127.0.0.1", self.s.port), timeout=5)
        tls = ssl.create_default_context(cafile=self.s.ca).wrap_socket(
            sock, server_hostname="127.0.0.1")
        tls.sendall(b"GET /__stall HTTP/1.1\r\nHost: x\r\n\r\n")
        tls.settimeout(1.0)
        with self.assertRaises(socket.timeout):
            tls.recv(10)
        tls.close()
        self.assertEqual(self.c.request("GET", "/").status, 200)

    def test_malformed_requests_get_json_400(self):
        for body, ctype in [(b"{not json", "application/json"),
                            (b"--x\r\nbroken", "multipart/form-data; boundary=x")]:
            r = self.c.request("POST", "/__control/scenario", body, {"Content-Type": ctype},
                               csrf=False)
            self.assertEqual(r.status, 400)
            self.assertIn("error", r.json())
        sock = socket.create_connection(("127.0.0.1", self.s.port), timeout=5)
        tls = ssl.create_default_context(cafile=self.s.ca).wrap_socket(
            sock, server_hostname="127.0.0.1")
        tls.sendall(b"GARBAGE\r\n\r\n")
        data = tls.recv(4096)
        tls.close()
        self.assertIn(b" 400 ", data.split(b"\r\n")[0])
        self.assertEqual(self.c.request("GET", "/").status, 200)

    def test_request_log_and_reset(self):
        self.c.login()
        reqs = self.s.state()["requests"]
        me = next(r for r in reqs if r["path"] == "/api/me")
        self.assertIn("sessionid=<redacted>", me["headers"]["cookie"])
        self.assertNotIn(self.c.jar["sessionid"], json.dumps(reqs))
        self.s.scenario("root_500")
        self.s.reset()
        st = self.s.state()
        self.assertEqual(st["scenarios"], [])
        self.assertEqual(st["requests"], [])

    def test_unknown_scenario_refused(self):
        r = self.s.control.request("POST", "/__control/scenario",
                                   json.dumps({"name": "nope", "on": True}), csrf=False)
        self.assertEqual(r.status, 400)


class SignInTest(Base):
    def test_plain_code_and_consent_accounts(self):
        me = self.c.login()
        self.assertEqual((me["authenticated"], me["mfa_required"], me["agreement_required"]),
                         (True, False, False))
        c2 = Client(self.s)
        me = c2.login("code@vandrilex.test")
        self.assertTrue(me["mfa_required"])
        self.assertEqual(c2.request("GET", "/api/chats").status, 403)
        self.assertEqual(c2.form("/api/2fa/resend").status, 200)
        self.assertEqual(c2.form("/api/2fa/verify", code="000000").status, 400)
        self.assertEqual(c2.form("/api/2fa/verify", code="123456").status, 200)
        self.assertFalse(c2.request("GET", "/api/me").json()["mfa_required"])
        c3 = Client(self.s)
        self.assertTrue(c3.login("consent@vandrilex.test")["agreement_required"])
        ag = c3.request("GET", "/api/agreement").json()
        self.assertTrue(ag["title"] and ag["points"])
        self.assertTrue(c3.form("/api/agreement/accept").json()["accepted"])
        self.assertFalse(c3.request("GET", "/api/me").json()["agreement_required"])

    def test_wrong_password_and_logout(self):
        self.c.request("GET", "/")
        self.c.form("/accounts/login/", login="demo@vandrilex.test", password="x")
        self.assertFalse(self.c.request("GET", "/api/me").json()["authenticated"])
        self.c.login()
        r = self.c.form("/accounts/logout/")
        self.assertEqual(r.status, 302)
        self.assertFalse(self.c.request("GET", "/api/me").json()["authenticated"])

    def test_sign_in_scenarios(self):
        self.s.scenario("login_429")
        self.c.request("GET", "/")
        self.assertEqual(self.c.form("/accounts/login/", login="demo@vandrilex.test",
                                     password="demo1234").status, 429)
        self.s.scenario("login_429", False)
        self.c.login()
        self.s.scenario("me_404")
        self.assertEqual(self.c.request("GET", "/api/me").status, 404)
        self.assertEqual(self.c.request("GET", "/api/chats").status, 200)
        self.s.scenario("me_404", False)
        self.s.scenario("session_expired")
        self.assertFalse(self.c.request("GET", "/api/me").json()["authenticated"])
        self.assertEqual(self.c.request("GET", "/api/chats").status, 403)
        self.s.scenario("html_errors")
        r = self.c.request("GET", "/api/chats")
        self.assertEqual(r.status, 403)
        self.assertTrue(r.header("Content-Type").startswith("text/html"))

    def test_device_flow(self):
        self.c.request("GET", "/")
        start = self.c.post_json("/api/device/start", {}).json()
        self.assertTrue(start["url"].startswith(self.s.url + "/"))
        poll = lambda: self.c.post_json("/api/device/poll", {"code": start["code"]}).json()
        self.assertEqual(poll()["status"], "pending")
        self.assertEqual(self.s.state()["device"]["code"], start["code"])
        for status in ("refused", "unknown"):
            self.s.control.request("POST", "/__control/device", json.dumps(
                {"code": start["code"], "status": status}), csrf=False)
            self.assertEqual(poll()["status"], status)
        self.s.control.request("POST", "/__control/device", json.dumps(
            {"code": start["code"], "status": "approved"}), csrf=False)
        p = poll()
        self.assertEqual((p["status"], p["authenticated"]), ("approved", True))
        self.assertTrue(self.c.request("GET", "/api/me").json()["authenticated"])
        self.s.scenario("device_foreign_url")
        self.assertTrue(self.c.post_json("/api/device/start", {}).json()["url"].startswith(
            "https://evil.example/"))

    def test_captcha_png(self):
        self.c.login()
        r = self.c.request("GET", "/api/captcha")
        self.assertEqual(r.header("Content-Type"), "image/png")
        self.assertTrue(r.body.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertRegex(self.s.captcha(), r"^\d{5}$")

    def test_account_deletion(self):
        self.c.login()
        info = self.c.request("GET", "/api/account/delete").json()
        self.assertEqual((info["confirm_word"], info["chats"] > 0, info["docs"] > 0),
                         ("ИЗТРИЙ", True, True))
        self.assertEqual(self.c.post_json("/api/account/delete", {"confirm": "не"}).status, 400)
        self.assertEqual(self.c.post_json("/api/account/delete", {"confirm": "изтрий "}).status,
                         200)
        self.assertFalse(Client(self.s).login()["authenticated"])


class AskTest(Base):
    def setUp(self):
        super().setUp()
        self.c.login()

    def test_streamed_answer(self):
        r = self.c.ask("Какво обезщетение мога да получа след ПТП?")
        self.assertEqual(r.status, 200)
        self.assertIsNone(r.header("Transfer-Encoding"))
        ev = r.events()
        types = [e["type"] for e in ev]
        self.assertIn("tool", types)
        self.assertEqual(types[-1], "done")
        text = "".join(e["text"] for e in ev if e["type"] == "delta")
        self.assertIn("(ЗЗД, чл. 45)", text)
        sources = next(e for e in ev if e["type"] == "sources")["sources"]
        self.assertTrue(any(s["kind"] == "case_law" and s["doc_id"] for s in sources))
        done = ev[-1]
        self.assertTrue(done["chat_new"])
        chat = self.c.request("GET", "/api/chats/" + done["chat_token"]).json()
        self.assertEqual(chat["messages"][-1]["content"], text)

    def test_wrong_captcha_is_plain_reply(self):
        fields = {"stream": "1", "question": "здравей", "captcha": "1", "chat": "",
                  "history": "[]"}
        r = self.c.form("/api/ask", **fields)
        obj = r.json()
        self.assertTrue(obj["captcha"])
        self.assertTrue(obj["error"])

    def test_as_of_marks_editions_and_notes(self):
        ev = self.c.ask("Колко дни е платеният годишен отпуск?", as_of="2015-05-01").events()
        src = next(e for e in ev if e["type"] == "sources")
        self.assertEqual(src["as_of"], "2015-05-01")
        kt155 = next(s for s in src["sources"] if s["ref"] == "чл. 155")
        self.assertFalse(kt155["is_current"])
        self.assertEqual(kt155["stale_by"], ["ДВ, бр. 100 от 2010 г."])
        ev = self.c.ask("Блъснаха ми колата, какво обезщетение?", as_of="2010-01-01").events()
        notes = next(e for e in ev if e["type"] == "sources")["as_of_notes"]
        self.assertIn("not-in-force", [n["missing"] for n in notes])
        tools = [e for e in ev if e["type"] == "tool"]
        self.assertTrue(all(t["args"].get("as_of") == "2010-01-01" for t in tools))

    def test_template_question_gets_form(self):
        ev = self.c.ask("Изготви ми пълномощно за продажба на кола").events()
        form = next(e for e in ev if e["type"] == "needs_input")["form"]
        types = {f["type"] for f in form["fields"]}
        self.assertTrue({"select", "checkbox", "date", "textarea", "text"} <= types)
        self.assertTrue(any(f.get("section_optional") for f in form["fields"]))
        self.assertTrue(any("when" in f for f in form["fields"]))

    def test_legality_check_of_library_document(self):
        q = ("Провери документа „Договор за наем — ул. Шипка 12.docx“ за законност: посочи клаузи "
             "или условия, които противоречат на българското законодателство.")
        ev = self.c.ask(q, doc="d-4c1a9e77").events()
        self.assertFalse(any(e["type"] == "needs_input" for e in ev))
        self.assertIn("read_my_document", [e["name"] for e in ev if e["type"] == "tool"])
        self.assertIn("Депозитът", "".join(e["text"] for e in ev if e["type"] == "delta"))
        r = self.c.ask("Провери", doc="d-6a90e4c2")  # still processing
        self.assertEqual(r.status, 409)
        self.assertIn("error", r.json())

    def test_multipart_with_files(self):
        fields = [("stream", "1"), ("question", "Провери договора"),
                  ("captcha", self.s.captcha()), ("chat", ""), ("history", "[]")]
        r = self.c.multipart("/api/ask", fields, [("files", "наем.txt", "text/plain",
                                                   "Депозитът не се връща.".encode())])
        done = r.events()[-1]
        self.assertEqual(done["type"], "done")
        self.assertIn("наем.txt", done["files_note"])

    def test_plain_reply_without_stream(self):
        r = self.c.post_json("/api/ask", {"question": "давност на фактура",
                                          "captcha": self.s.captcha(), "history": []})
        obj = r.json()
        self.assertIn("answer", obj)
        self.assertNotIn("type", obj)


class AskScenarioTest(Base):
    def setUp(self):
        super().setUp()
        self.c.login()
        self.s.scenario("captcha_any")

    def stream(self, name, args=None, question="давност на фактура"):
        self.s.scenario(name, True, args)
        return self.c.ask(question)

    def test_cut_and_error_scenarios(self):
        r = self.stream("ask_cut_after_deltas", {"count": 3})
        types = [e["type"] for e in r.events()]
        self.assertEqual(types.count("delta"), 3)
        self.assertNotIn("done", types)
        self.s.scenario("ask_cut_after_deltas", False)
        r = self.stream("ask_cut_before_any")
        self.assertEqual((r.status, r.body), (200, b""))
        self.s.scenario("ask_cut_before_any", True, {"tools": True})
        types = {e["type"] for e in self.c.ask("давност").events()}
        self.assertEqual(types, {"status", "tool"})
        self.s.scenario("ask_cut_before_any", False)
        ev = self.stream("ask_error_after_deltas", {"count": 2, "message": "срив"}).events()
        self.assertEqual([e["type"] for e in ev].count("delta"), 2)
        self.assertEqual(ev[-1], {"type": "error", "error": "срив"})

    def test_framing_scenarios(self):
        r = self.stream("ask_chunked")
        self.assertEqual(r.header("Transfer-Encoding"), "chunked")
        self.assertEqual(r.events()[-1]["type"], "done")
        self.s.scenario("ask_chunked", False)
        r = self.stream("ask_crlf")
        self.assertTrue(r.body.endswith(b"}\r\n"))
        self.assertNotIn(b"}\n{", r.body)
        self.s.scenario("ask_crlf", False)
        r = self.stream("ask_html")
        self.assertEqual(r.status, 502)
        self.assertTrue(r.header("Content-Type").startswith("text/html"))
        self.s.scenario("ask_html", False)
        obj = self.stream("ask_plain_object").json()
        self.assertNotIn("type", obj)
        self.assertTrue(obj["answer"] and obj["chat_token"])

    def test_content_scenarios(self):
        tools = [e for e in self.stream("ask_two_tools").events() if e["type"] == "tool"]
        self.assertEqual([t["name"] for t in tools], ["search_laws", "get_article"])
        self.assertEqual(tools[1]["args"]["article"], "чл.45")
        self.s.scenario("ask_two_tools", False)
        ev = self.stream("ask_many_sources").events()
        self.assertEqual(len(next(e for e in ev if e["type"] == "sources")["sources"]), 14)
        self.s.scenario("ask_many_sources", False)
        ev = self.stream("ask_needs_input").events()
        self.assertTrue(any(e["type"] == "needs_input" for e in ev))
        self.s.scenario("ask_needs_input", False)
        ev = self.stream("ask_fast", {"count": 50, "interval_ms": 0}).events()
        deltas = [e["text"] for e in ev if e["type"] == "delta"]
        self.assertEqual(deltas, ["дума%d " % i for i in range(1, 51)])
        self.assertEqual(ev[-1]["type"], "done")

    def test_slow_stream_paces_deltas(self):
        self.s.scenario("ask_slow", True, {"interval_ms": 300})
        sock = socket.create_connection(("127.0.0.1", self.s.port), timeout=5)
        tls = ssl.create_default_context(cafile=self.s.ca).wrap_socket(
            sock, server_hostname="127.0.0.1")
        body = urllib.parse.urlencode({"stream": "1", "question": "давност", "captcha": "x",
                                       "history": "[]"}).encode()
        cookies = "; ".join("%s=%s" % kv for kv in self.c.jar.items())
        tls.sendall(("POST /api/ask HTTP/1.0\r\nHost: x\r\nCookie: %s\r\nX-CSRFToken: %s\r\n"
                     "Referer: %s/\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: %d\r\n\r\n" % (cookies, self.c.jar["csrftoken"], self.s.url,
                                                      len(body))).encode() + body)
        start, data = time.monotonic(), b""
        while data.count(b'"delta"') < 3:
            chunk = tls.recv(65536)
            self.assertTrue(chunk)
            data += chunk
        self.assertGreater(time.monotonic() - start, 0.5)
        tls.close()  # the client goes away; the server must carry on
        self.assertEqual(self.c.request("GET", "/").status, 200)


class DocumentsTest(Base):
    def setUp(self):
        super().setUp()
        self.c.login()

    def test_seeded_library_and_upload(self):
        docs = self.c.request("GET", "/api/documents").json()["docs"]
        self.assertTrue({"done", "processing", "failed"} <= {d["status"] for d in docs})
        self.assertTrue({".pdf", ".docx", ".odt"} <= {os.path.splitext(d["name"])[1] for d in docs})
        r = self.c.multipart("/api/documents/upload",
                             files=[("files", "бележка.txt", "text/plain", "текст".encode())])
        new = r.json()["docs"][0]
        self.assertEqual(new["status"], "processing")
        time.sleep(2.1)
        docs = self.c.request("GET", "/api/documents").json()["docs"]
        self.assertEqual(next(d for d in docs if d["token"] == new["token"])["status"], "done")
        dl = self.c.request("GET", "/api/documents/%s/download" % new["token"])
        self.assertEqual(dl.body, "текст".encode())
        renamed = self.c.form("/api/documents/%s/rename" % new["token"], name="ново").json()
        self.assertEqual(len(renamed["docs"]), len(docs))
        self.assertIn("ново.txt", [d["name"] for d in renamed["docs"]])
        self.assertIn("/editor/", self.c.request(
            "GET", "/api/documents/%s/editor-link" % new["token"]).json()["url"])
        self.assertEqual(self.c.form("/api/documents/%s/delete" % new["token"]).status, 200)
        self.assertEqual(self.c.form("/api/documents/%s/delete" % new["token"]).status, 404)

    def test_upload_errors(self):
        self.assertEqual(self.c.multipart("/api/documents/upload").status, 400)
        self.s.scenario("upload_413")
        r = self.c.multipart("/api/documents/upload",
                             files=[("files", "a.pdf", "application/pdf", b"%PDF")])
        self.assertEqual(r.status, 413)
        self.assertIn("25 MB", r.json()["error"])
        self.s.scenario("upload_413", False)
        self.s.scenario("upload_html")
        r = self.c.multipart("/api/documents/upload",
                             files=[("files", "a.pdf", "application/pdf", b"%PDF")])
        self.assertEqual(r.status, 200)
        self.assertTrue(r.header("Content-Type").startswith("text/html"))

    def test_fill(self):
        tpl = "Наемодател: ______\nНаемател: ______\nПодпис: ______"
        import docfiles
        texts = [("edits", "[]"), ("answers", json.dumps({"Наемодател": "Иван", "Наемател": "Мария"}))]
        files = [("file", "договор.docx", "application/octet-stream", docfiles.make_docx(tpl))]
        r = self.c.multipart("/api/document/edit", texts, files, "----VandrilexFill00000001")
        self.assertEqual(r.status, 200)
        self.assertEqual(r.header("Content-Disposition"), "attachment; filename=\"filled.docx\"")
        report = json.loads(r.header("X-Edit-Report"))
        self.assertEqual([p["filled"] for p in report], [True, True, False])
        self.assertEqual(docfiles.docx_text(r.body)[:2], ["Наемодател: Иван", "Наемател: Мария"])
        self.s.scenario("fill_cyrillic_name")
        r = self.c.multipart("/api/document/edit", texts + [("mark", "0")], files,
                             "----VandrilexFill00000002")
        name = re.search(r'filename="([^"]+)"', r.header("Content-Disposition")).group(1)
        self.assertEqual(urllib.parse.unquote(name), "договор-попълнен.docx")
        self.assertFalse(self.s.state()["fills"][-1]["mark"])
        self.s.scenario("fill_no_headers")
        r = self.c.multipart("/api/document/edit", texts, files, "----VandrilexFill00000003")
        self.assertEqual((r.status, r.header("Content-Disposition"), r.header("X-Edit-Report")),
                         (200, None, None))

    def test_scan_batch(self):
        import pngdraw
        tok = self.c.form("/api/scan/start", title="").json()["batch"]["token"]
        self.assertEqual(self.c.form("/api/scan/%s/finalize" % tok).status, 400)
        for n in (1, 2):
            r = self.c.multipart("/api/scan/%s/page" % tok, files=[
                ("files", "p.png", "image/png", pngdraw.captcha_png("234"))])
            self.assertEqual(r.json()["total"], n)
        bad = self.c.multipart("/api/scan/%s/page" % tok, files=[("files", "p.txt", "text/plain",
                                                                  b"x")])
        self.assertEqual(bad.status, 415)
        self.assertEqual(self.c.form("/api/scan/%s/finalize" % tok).json()["pdf_pages"], 2)
        doc = self.c.request("POST", "/api/scan/%s/to-documents" % tok, b"").json()["doc_token"]
        docs = self.c.request("GET", "/api/documents").json()["docs"]
        self.assertTrue(next(d for d in docs if d["token"] == doc)["name"].endswith(".pdf"))


class MiscTest(Base):
    def setUp(self):
        super().setUp()
        self.c.login()

    def test_chats(self):
        chats = self.c.request("GET", "/api/chats").json()["chats"]
        self.assertGreaterEqual(len(chats), 6)
        tok = chats[0]["token"]
        self.assertGreater(len(self.c.request("GET", "/api/chats/" + tok).json()["messages"]), 1)
        self.assertEqual(self.c.post_json("/api/chats/%s/rename" % tok, {"title": "Ново"}).status,
                         200)
        self.assertEqual(self.c.request("GET", "/api/chats/" + tok).json()["title"], "Ново")
        self.assertEqual(self.c.form("/api/chats/%s/delete" % tok).status, 200)
        self.assertEqual(self.c.request("GET", "/api/chats/" + tok).status, 404)

    def test_export_formats(self):
        for fmt, magic in [("pdf", b"%PDF-"), ("docx", b"PK"), ("md", b"## "), ("txt", b"\xd0")]:
            r = self.c.post_json("/api/export", {"content": "## Договор за наем\nтекст",
                                                 "format": fmt, "filename": "Договор за наем"})
            self.assertEqual(r.status, 200, fmt)
            self.assertTrue(r.body.startswith(magic), fmt)
        self.s.scenario("export_fail")
        r = self.c.post_json("/api/export", {"content": "x", "format": "pdf", "filename": "x"})
        self.assertEqual(r.status, 500)
        self.assertTrue(r.json()["error"])

    def test_suggest_report_version(self):
        hist = {"history": [{"role": "user", "content": "наем"}]}
        self.assertEqual(len(self.c.post_json("/api/suggest", hist).json()["suggestions"]), 3)
        self.s.scenario("suggest_fail")
        self.assertIn("error", self.c.post_json("/api/suggest", hist).json())
        r = self.c.post_json("/api/report-content", {"reason": "wrong", "note": "н", "answer": "a",
                                                     "question": "q", "chat_token": "",
                                                     "channel": "desktop"})
        self.assertEqual(r.status, 200)
        self.assertEqual(self.s.state()["reports"][0]["channel"], "desktop")
        anon = Client(self.s)
        self.assertEqual(anon.request("GET", "/api/version?os=lin").json()["version"], "1.0.4")
        self.s.scenario("version_newer")
        v = anon.request("GET", "/api/version?os=lin").json()
        self.assertEqual(v["version"], "1.1.0")
        self.assertTrue(v["download_url"].startswith(self.s.url + "/"))

    def test_law_and_case_texts(self):
        q = urllib.parse.quote
        law = self.c.request("GET", "/api/law?law=%s&art=45" % q("ЗЗД")).json()
        self.assertEqual((law["law"], law["ref"], law["is_current"]),
                         ("Закон за задълженията и договорите", "чл. 45", True))
        old = self.c.request("GET", "/api/law?law=%s&art=155&as_of=2015-01-01"
                             % q("Кодекс на труда")).json()
        self.assertFalse(old["is_current"])
        self.assertEqual(old["stale_by"], ["ДВ, бр. 100 от 2010 г."])
        self.assertEqual(old["issue"], "ДВ, бр. 25 от 2001 г.")
        gone = self.c.request("GET", "/api/law?law=%s&art=557&as_of=2010-01-01" % q("КЗ"))
        self.assertIn("не съществува", gone.json()["error"])
        self.assertTrue(self.c.request("GET", "/api/law?law=%s" % q("ГПК")).json()["text"])
        self.s.scenario("law_not_found")
        self.assertIn("error", self.c.request("GET", "/api/law?law=%s&art=45" % q("ЗЗД")).json())
        act = self.c.request("GET", "/api/case/vks-r-60-2019").json()
        self.assertEqual((act["court"], act["act_kind"]), ("ВКС, III г.о.", "Решение"))
        self.assertTrue(act["text"] and act["judge"] and act["case"])

    def test_large_demo_data(self):
        q = urllib.parse.quote
        chats = self.c.request("GET", "/api/chats").json()["chats"]
        big = next(c for c in chats if c["token"] == "c-5000msg0")
        self.assertEqual(big["messages"], 5000)
        msgs = self.c.request("GET", "/api/chats/c-5000msg0").json()["messages"]
        self.assertEqual(len(msgs), 5000)
        self.assertEqual([m["role"] for m in msgs[:4]], ["user", "assistant"] * 2)
        # The answer about the municipality cites the whole code, which opens without an article.
        ev = self.c.ask("Какъв е срокът за удостоверение от общината?").events()
        sources = next(e for e in ev if e["type"] == "sources")["sources"]
        whole = next(s for s in sources if not re.search(r"\d", s["ref"]))
        law = self.c.request("GET", "/api/law?law=%s" % q(whole["law"])).json()
        self.assertGreaterEqual(len(law["text"].encode("utf-8")), 3 * 1024 * 1024)
        self.assertTrue(law["text"].startswith(whole["law"].upper()))
        art = self.c.request("GET", "/api/law?law=%s&art=2" % q("КМУ")).json()
        self.assertTrue(art["text"].startswith("Чл. 2. "))

    def test_large_demo_data_is_the_same_every_start(self):
        import bigseed
        self.assertEqual(bigseed.big_law(), bigseed.big_law())
        self.assertEqual(bigseed.big_chat(), bigseed.big_chat())


if __name__ == "__main__":
    unittest.main(verbosity=1)
