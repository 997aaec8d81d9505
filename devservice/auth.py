"""Sign-in, session check, sign-out, agreement, captcha and account deletion endpoints."""

import html
import secrets
import time

from httpcore import HttpError, Response, html_page, json_response
import pngdraw
import seed

MFA_CODE = "123456"
DEVICE_TTL = 600


def user_info(user, email, mfa_pending=False):
    return {"authenticated": True, "username": user["username"], "email": email,
            "mfa_required": bool(mfa_pending),
            "agreement_required": bool(user["agreement_required"])}


def _new_csrf():
    return secrets.token_hex(16)


def register(app):
    def signed_in_redirect(sid, location):
        resp = Response(302, b"", content_type="text/html; charset=utf-8",
                        headers=[("Location", location)])
        resp.set_cookie("sessionid", sid, max_age=1209600, http_only=True)
        resp.set_cookie("csrftoken", _new_csrf(), max_age=31449600)  # rotated on sign-in
        return resp

    @app.route(("POST",), r"/accounts/login/?")
    def login(req, m):
        if app.scenario("login_429") is not None:
            raise HttpError(429, "Твърде много опити за вход. Опитайте по-късно.")
        form = req.form()
        email = form.get("login", "").strip().lower()
        password = form.get("password", "")
        with app.lock:
            user = app.data["users"].get(email)
            ok = user is not None and not user.get("deleted") and user["password"] == password
        if not ok:
            page = html_page(200, "Вход", "Имейлът и/или паролата не са верни.")
            return page
        sid = app.new_session(email, mfa_pending=user["needs_code"])
        return signed_in_redirect(sid, "/accounts/2fa/" if user["needs_code"] else "/")

    @app.route(("GET",), r"/accounts/login/?", csrf=False)
    def login_page(req, m):
        return html_page(200, "Вход", "Влезте с имейл и парола.")

    @app.route(("POST",), r"/api/2fa/verify")
    def verify(req, m):
        code = req.form().get("code", "").strip()
        sid, s, user = app.session(req)
        if s is None:
            raise HttpError(403, "Няма започнат вход.")
        if not s["mfa_pending"]:
            return json_response({"ok": True, "detail": "Кодът вече е потвърден."})
        if code != MFA_CODE:
            raise HttpError(400, "Грешен или изтекъл код.")
        with app.lock:
            s["mfa_pending"] = False
        return json_response({"ok": True})

    @app.route(("POST",), r"/api/2fa/resend")
    def resend(req, m):
        sid, s, user = app.session(req)
        if s is None or not s["mfa_pending"]:
            raise HttpError(400, "Няма чакащ код за изпращане.")
        with app.lock:
            s["resent"] = s.get("resent", 0) + 1
        return json_response({"ok": True, "sent": True, "detail": "Изпратихме нов код на имейла ви."})

    # -- device (browser) sign-in ----------------------------------------------------------

    @app.route(("POST",), r"/api/device/start")
    def device_start(req, m):
        code = "%04d-%04d" % (secrets.randbelow(10000), secrets.randbelow(10000))
        with app.lock:
            app.devices[code] = {"code": code, "status": "pending", "email": "demo@vandrilex.test",
                                 "created": time.time()}
            app.last_device = code
        base = req.base_url
        if app.scenario("device_foreign_url") is not None:
            base = "https://" + app.scenario("device_foreign_url").get("host", "evil.example")
        return json_response({"code": code, "url": base + "/device/" + code,
                              "expires_in": DEVICE_TTL, "interval": 2})

    @app.route(("POST",), r"/api/device/poll")
    def device_poll(req, m):
        code = req.json().get("code")
        if not isinstance(code, str) or not code:
            raise HttpError(400, "Липсва код за вход.")
        with app.lock:
            dev = app.devices.get(code)
            if dev is None or (dev["status"] == "pending"
                               and time.time() - dev["created"] > DEVICE_TTL):
                return json_response({"status": "unknown"})
            status = dev["status"]
            email = dev["email"]
            if status != "approved":
                return json_response({"status": status})
            user = app.data["users"].get(email)
            if user is None or user.get("deleted"):
                return json_response({"status": "unknown"})
            dev["status"] = "used"
        sid = app.new_session(email)
        obj = {"status": "approved"}
        obj.update(user_info(user, email))
        resp = json_response(obj)
        resp.set_cookie("sessionid", sid, max_age=1209600, http_only=True)
        return resp

    @app.route(("GET",), r"/device/([A-Za-z0-9\-]+)", csrf=False)
    def device_page(req, m):
        code = m.group(1)
        with app.lock:
            known = code in app.devices
        if not known:
            return html_page(404, "Непознат код", "Кодът за вход е изтекъл или не съществува.")
        provider = html.escape(req.arg("provider", ""))
        return html_page(200, "Вход в Vandrilex desktop",
                         "Код %s (доставчик: %s). <a href=\"/device/%s/approve\">Потвърди входа</a>"
                         " · <a href=\"/device/%s/refuse\">Откажи</a>"
                         % (html.escape(code), provider or "—", code, code))

    @app.route(("GET",), r"/device/([A-Za-z0-9\-]+)/(approve|refuse)", csrf=False)
    def device_decide(req, m):
        with app.lock:
            dev = app.devices.get(m.group(1))
            if dev is None or dev["status"] != "pending":
                return html_page(404, "Непознат код", "Кодът за вход е изтекъл или вече е използван.")
            dev["status"] = "approved" if m.group(2) == "approve" else "refused"
        return html_page(200, "Готово", "Върнете се в приложението.")

    # -- session ---------------------------------------------------------------------------

    @app.route(("GET",), r"/api/me", csrf=False)
    def me(req, m):
        if app.scenario("me_404") is not None:
            return html_page(404, "Not Found", "The requested resource was not found on this server.")
        sid, s, user = app.session(req)
        if s is None:
            return json_response({"authenticated": False})
        return json_response(user_info(user, s["email"], s["mfa_pending"]))

    @app.route(("POST",), r"/accounts/logout/?")
    def logout(req, m):
        sid, s, user = app.session(req)
        with app.lock:
            app.sessions.pop(req.cookies.get("sessionid", ""), None)
        resp = Response(302, b"", content_type="text/html; charset=utf-8",
                        headers=[("Location", "/")])
        resp.set_cookie("sessionid", "", max_age=0)
        return resp

    # -- agreement -------------------------------------------------------------------------

    @app.route(("GET",), r"/api/agreement", csrf=False)
    def agreement(req, m):
        app.require_user(req)
        return json_response(seed.AGREEMENT)

    @app.route(("POST",), r"/api/agreement/accept")
    def agreement_accept(req, m):
        user = app.require_user(req)
        with app.lock:
            user["agreement_required"] = False
            user["agreement_version"] = seed.AGREEMENT["version"]
        return json_response({"accepted": True, "version": seed.AGREEMENT["version"]})

    # -- captcha ---------------------------------------------------------------------------

    @app.route(("GET",), r"/api/captcha", csrf=False)
    def captcha(req, m):
        text = seed.new_captcha_text()
        with app.lock:
            app.captcha = text
        png = pngdraw.captcha_png(text)
        return Response(200, png, content_type="image/png",
                        headers=[("Cache-Control", "no-store")])

    # -- account deletion ------------------------------------------------------------------

    @app.route(("GET",), r"/api/account/delete", csrf=False)
    def deletion_info(req, m):
        app.require_user(req)
        with app.lock:
            return json_response({"blocked": "", "docs": len(app.data["documents"]),
                                  "chats": len(app.data["chats"]), "confirm_word": "ИЗТРИЙ"})

    @app.route(("POST",), r"/api/account/delete")
    def delete_account(req, m):
        user = app.require_user(req)
        confirm = req.json().get("confirm")
        if not isinstance(confirm, str) or confirm.strip().upper() != "ИЗТРИЙ":
            raise HttpError(400, "Думата за потвърждение не съвпада.")
        with app.lock:
            user["deleted"] = True
            app.data["documents"] = []
            app.data["chats"] = []
            sid = req.cookies.get("sessionid", "")
            for key in [k for k, v in app.sessions.items() if app.data["users"].get(v["email"]) is user]:
                app.sessions.pop(key, None)
            app.sessions.pop(sid, None)
        resp = json_response({"deleted": True})
        resp.set_cookie("sessionid", "", max_age=0)
        return resp

