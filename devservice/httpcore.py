"""HTTP plumbing of the stand-in service: the TLS server, request parsing and response writing.

Every response closes its connection. Handlers never let an exception escape: a malformed request
gets a JSON 400, a bug in an endpoint a JSON 500, and the server keeps running.
"""

import base64
import email.utils
import http.server
import itertools
import json
import re
import socket
import ssl
import sys
import threading
import time
import traceback
import urllib.parse

MAX_BODY = 64 * 1024 * 1024
REASONS = {200: "OK", 201: "Created", 204: "No Content", 302: "Found", 400: "Bad Request",
           401: "Unauthorized", 403: "Forbidden", 404: "Not Found", 405: "Method Not Allowed",
           409: "Conflict", 413: "Request Entity Too Large", 414: "URI Too Long",
           429: "Too Many Requests", 500: "Internal Server Error", 502: "Bad Gateway",
           503: "Service Unavailable"}

stopping = threading.Event()


class CutConnection(Exception):
    """Raised by a streamed reply to drop the connection without a clean TLS close."""


class HttpError(Exception):
    """An error reply: status and a Bulgarian message (sent as JSON {"error": message})."""

    def __init__(self, status, message, extra=None):
        super().__init__(message)
        self.status = status
        self.message = message
        self.extra = extra or {}


def sleep(seconds):
    """A bounded sleep that ends early when the server stops. Returns False when stopping."""
    return not stopping.wait(max(0.0, min(seconds, 120.0)))


# ---------------------------------------------------------------------------------------------
# Requests


def parse_cookie_header(value):
    cookies = {}
    for piece in value.split(";"):
        if "=" not in piece:
            continue
        name, _, val = piece.partition("=")
        name = name.strip()
        val = val.strip()
        if len(val) >= 2 and val[0] == val[-1] == '"':
            val = val[1:-1]
        if name and name not in cookies:
            cookies[name] = val
    return cookies


def _header_params(value):
    """Splits 'main; a=1; b="x y"' into ('main', {'a': '1', 'b': 'x y'}), names in lower case."""
    main, _, rest = value.partition(";")
    params = {}
    for m in re.finditer(r'\s*([A-Za-z0-9_\-\*]+)\s*=\s*("((?:[^"\\]|\\.)*)"|[^;]*)\s*;?', rest):
        name = m.group(1).lower()
        val = m.group(3) if m.group(3) is not None else m.group(2).strip()
        if m.group(3) is not None:
            val = re.sub(r'\\(.)', r'\1', val)
        params.setdefault(name, val)
    return main.strip().lower(), params


class UploadedFile:
    def __init__(self, field, filename, content_type, data):
        self.field = field
        self.filename = filename
        self.content_type = content_type
        self.data = data


def parse_multipart(body, boundary):
    """Parses a multipart/form-data body. Returns (text fields dict, list of UploadedFile).

    Raises HttpError(400) for a body that does not follow the framing."""
    if not boundary or len(boundary) > 200:
        raise HttpError(400, "Невалидна граница на многочастното тяло.")
    delim = b"--" + boundary.encode("latin-1", "replace")
    fields, files = {}, []
    pos = body.find(delim)
    if pos < 0:
        raise HttpError(400, "Многочастното тяло няма начална граница.")
    pos += len(delim)
    while True:
        if body[pos:pos + 2] == b"--":
            break
        if body[pos:pos + 2] == b"\r\n":
            pos += 2
        elif body[pos:pos + 1] == b"\n":
            pos += 1
        else:
            raise HttpError(400, "Повредено многочастно тяло.")
        end = body.find(b"\r\n" + delim, pos)
        if end < 0:
            raise HttpError(400, "Многочастното тяло няма крайна граница.")
        part = body[pos:end]
        sep = part.find(b"\r\n\r\n")
        if sep < 0:
            raise HttpError(400, "Част без заглавки в многочастното тяло.")
        headers = {}
        for line in part[:sep].decode("utf-8", "replace").split("\r\n"):
            name, colon, val = line.partition(":")
            if colon:
                headers[name.strip().lower()] = val.strip()
        content = part[sep + 4:]
        _, disp = _header_params(headers.get("content-disposition", ""))
        name = disp.get("name", "")
        if "filename" in disp:
            files.append(UploadedFile(name, disp["filename"],
                                      headers.get("content-type", "application/octet-stream"),
                                      content))
        else:
            fields.setdefault(name, content.decode("utf-8", "replace"))
        pos = end + 2 + len(delim)
    return fields, files


class Request:
    def __init__(self, handler, body):
        self.method = handler.command
        self.target = handler.path
        raw_path, _, self.raw_query = self.target.partition("?")
        self.raw_path = raw_path.partition("#")[0]
        self.path = urllib.parse.unquote(self.raw_path, errors="replace")
        self.query = urllib.parse.parse_qs(self.raw_query, keep_blank_values=True)
        self.headers = {}
        for name, value in handler.headers.items():
            key = name.lower()
            self.headers[key] = self.headers[key] + ", " + value if key in self.headers else value
        self.cookies = parse_cookie_header(self.headers.get("cookie", ""))
        self.http_version = handler.request_version
        self.connection = handler.connection_ordinal
        self.body = body
        self.host = self.headers.get("host", "127.0.0.1:%d" % handler.server.server_port)
        self._multipart = None

    @property
    def base_url(self):
        return "https://" + self.host

    def arg(self, name, default=""):
        values = self.query.get(name)
        return values[0] if values else default

    def content_type(self):
        return _header_params(self.headers.get("content-type", ""))

    def json(self):
        try:
            value = json.loads(self.body.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            raise HttpError(400, "Тялото на заявката не е валиден JSON.")
        if not isinstance(value, dict):
            raise HttpError(400, "Очаква се JSON обект.")
        return value

    def multipart(self):
        if self._multipart is None:
            main, params = self.content_type()
            if main != "multipart/form-data":
                raise HttpError(400, "Очаква се multipart/form-data.")
            self._multipart = parse_multipart(self.body, params.get("boundary", ""))
        return self._multipart

    def form(self):
        """Text fields of a URL-encoded, multipart or JSON body (first value of each name)."""
        main, _ = self.content_type()
        if main == "multipart/form-data":
            return dict(self.multipart()[0])
        if main == "application/json":
            return {k: v if isinstance(v, str) else json.dumps(v, ensure_ascii=False)
                    for k, v in self.json().items()}
        try:
            text = self.body.decode("utf-8")
            pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, strict_parsing=False)
        except (UnicodeDecodeError, ValueError):
            raise HttpError(400, "Невалидно тяло на формуляра.")
        out = {}
        for k, v in pairs:
            out.setdefault(k, v)
        return out

    def files(self):
        main, _ = self.content_type()
        if main != "multipart/form-data":
            return []
        return self.multipart()[1]


# ---------------------------------------------------------------------------------------------
# Responses


class Response:
    """A complete reply, or a streamed one when `stream` is a callable taking a StreamWriter."""

    def __init__(self, status=200, body=b"", content_type="application/json; charset=utf-8",
                 headers=None, reason=None, stream=None, chunked=False):
        self.status = status
        self.reason = reason or REASONS.get(status, "Status")
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.headers = list(headers or [])
        if content_type:
            self.headers.insert(0, ("Content-Type", content_type))
        self.stream = stream
        self.chunked = chunked

    def header(self, name, value):
        self.headers.append((name, value))
        return self

    def set_cookie(self, name, value, max_age=None, http_only=False):
        parts = ["%s=%s" % (name, value), "Path=/", "SameSite=Lax", "Secure"]
        if max_age is not None:
            parts.insert(1, "Max-Age=%d" % max_age)
            if max_age <= 0:
                parts.insert(1, "expires=Thu, 01 Jan 1970 00:00:00 GMT")
        if http_only:
            parts.append("HttpOnly")
        return self.header("Set-Cookie", "; ".join(parts))


def json_response(obj, status=200, headers=None):
    return Response(status, json.dumps(obj, ensure_ascii=False), headers=headers)


def html_page(status, title, text=""):
    reason = REASONS.get(status, "Error")
    body = ("<!DOCTYPE html>\n<html lang=\"bg\"><head><meta charset=\"utf-8\"><title>%d %s</title>"
            "</head>\n<body><h1>%s</h1><p>%s</p></body></html>\n" % (status, reason, title, text))
    return Response(status, body, content_type="text/html; charset=utf-8")


class StreamWriter:
    """Writes the body of a streamed reply, chunk-encoded when the response says so."""

    def __init__(self, wfile, chunked):
        self.wfile = wfile
        self.chunked = chunked

    def write(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        if not data:
            return
        if self.chunked:
            self.wfile.write(b"%X\r\n" % len(data) + data + b"\r\n")
        else:
            self.wfile.write(data)
        self.wfile.flush()

    def finish(self):
        if self.chunked:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()


# ---------------------------------------------------------------------------------------------
# Server


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VandrilexDev/1.0"
    sys_version = ""
    timeout = 30

    def setup(self):
        super().setup()
        self.connection_ordinal = getattr(self.request, "vx_ordinal", 0)
        self.response_started = False
        self.cut = False

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("devservice: %s %s\n" % (self.address_string(), fmt % args))

    def handle(self):
        self.close_connection = True
        self.handle_one_request()

    def handle_one_request(self):
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if not self.raw_requestline:
                return
            if len(self.raw_requestline) > 65536:
                self.requestline = ""
                self.request_version = "HTTP/1.1"
                self.command = ""
                self.send_json_error(414, "Адресът на заявката е твърде дълъг.")
                return
            if not self.parse_request():
                return
            self.close_connection = True
            try:
                body = self.read_body()
            except HttpError as e:
                self.send_json_error(e.status, e.message)
                return
            self.server.app.dispatch(self, body)
        except (socket.timeout, ConnectionError, ssl.SSLError, OSError):
            self.close_connection = True
        except Exception:
            traceback.print_exc(file=sys.stderr)
            if not self.response_started:
                try:
                    self.send_json_error(500, "Вътрешна грешка на услугата.")
                except Exception:
                    pass

    def read_body(self):
        te = self.headers.get("Transfer-Encoding", "").lower()
        if "chunked" in te:
            out = bytearray()
            while True:
                line = self.rfile.readline(1024)
                try:
                    size = int(line.split(b";")[0].strip(), 16)
                except ValueError:
                    raise HttpError(400, "Повредено парче в тялото на заявката.")
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(out)
                if len(out) + size > MAX_BODY:
                    raise HttpError(413, "Тялото на заявката е твърде голямо.")
                out += self.rfile.read(size)
                self.rfile.readline(1024)
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            n = int(length)
        except ValueError:
            raise HttpError(400, "Невалидна дължина на тялото.")
        if n < 0:
            raise HttpError(400, "Невалидна дължина на тялото.")
        if n > MAX_BODY:
            raise HttpError(413, "Тялото на заявката е твърде голямо.")
        data = self.rfile.read(n)
        if len(data) != n:
            raise HttpError(400, "Тялото на заявката е непълно.")
        return data

    # BaseHTTPRequestHandler reports its own parse errors through send_error.
    def send_error(self, code, message=None, explain=None):
        self.close_connection = True
        if not getattr(self, "request_version", None):
            self.request_version = "HTTP/1.1"
        self.send_json_error(code, "Невалидна заявка: %s" % (message or REASONS.get(code, "")))

    def send_json_error(self, status, message):
        self.write_response(json_response({"error": message}, status))

    def write_head(self, resp, content_length):
        self.response_started = True
        lines = ["%s %d %s" % (self.protocol_version, resp.status, resp.reason),
                 "Server: " + self.server_version,
                 "Date: " + email.utils.formatdate(usegmt=True)]
        for name, value in resp.headers:
            lines.append("%s: %s" % (name, value))
        if content_length is not None:
            lines.append("Content-Length: %d" % content_length)
        if resp.chunked:
            lines.append("Transfer-Encoding: chunked")
        lines.append("Connection: close")
        # surrogateescape lets a test reply carry raw bytes that are not UTF-8.
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("utf-8", "surrogateescape"))
        self.log_request(resp.status)

    def write_response(self, resp):
        if resp.stream is None:
            no_body = self.command == "HEAD" or resp.status in (204, 304)
            self.write_head(resp, len(resp.body))
            if not no_body:
                self.wfile.write(resp.body)
            self.wfile.flush()
            return
        self.write_head(resp, None)
        self.wfile.flush()
        writer = StreamWriter(self.wfile, resp.chunked)
        try:
            resp.stream(writer)
        except CutConnection:
            self.cut = True
            return
        writer.finish()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, port, app, ssl_context, verbose=False):
        self.app = app
        self.ssl_context = ssl_context
        self.verbose = verbose
        self._ordinals = itertools.count(1)
        self._ordinal_lock = threading.Lock()
        super().__init__(("127.0.0.1", port), Handler)

    def next_ordinal(self):
        with self._ordinal_lock:
            return next(self._ordinals)

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread: the TLS handshake must not block accept().
        ordinal = self.next_ordinal()
        request.settimeout(15)
        try:
            tls = self.ssl_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        tls.vx_ordinal = ordinal
        handler = None
        try:
            handler = self.RequestHandlerClass(tls, client_address, self)
        finally:
            if handler is not None and handler.cut:
                drop_tls(tls)
            else:
                close_tls(tls)

    def handle_error(self, request, client_address):
        if self.verbose:
            traceback.print_exc(file=sys.stderr)


def close_tls(tls):
    """Sends the TLS close_notify (so clients see a clean end of a close-delimited body) and closes."""
    try:
        tls.settimeout(1.0)
        tls.unwrap()
    except (ssl.SSLError, OSError, ValueError):
        pass
    try:
        tls.close()
    except OSError:
        pass


def drop_tls(tls):
    """Closes the TCP connection without a TLS close_notify: the peer sees a broken stream."""
    try:
        socket.socket.shutdown(tls, socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        socket.socket.close(tls)
    except OSError:
        pass
    try:
        tls.close()
    except OSError:
        pass


def body_text(data, limit=None):
    if limit is not None and len(data) > limit:
        data = data[:limit]
    return data.decode("utf-8", "replace")


def b64(data):
    return base64.b64encode(data).decode("ascii")


def hold_socket(handler, seconds):
    """Keeps the connection open without answering until the peer goes away or time runs out."""
    handler.response_started = True
    sock = handler.connection
    deadline = time.monotonic() + seconds
    try:
        sock.settimeout(0.25)
        while time.monotonic() < deadline and not stopping.is_set():
            try:
                data = sock.recv(4096)
                if not data:
                    return
            except socket.timeout:
                continue
    except (OSError, ssl.SSLError, ValueError):
        return


def endless_body(handler, fill, seconds):
    """A 200 reply without a length whose body never ends (until the peer goes or time runs out).

    fill "delta" sends ask stream delta lines, anything else a run of "x" bytes."""
    handler.response_started = True
    if fill == "delta":
        block = ('{"type": "delta", "text": "%s"}\n' % ("дума " * 200)).encode("utf-8") * 16
        content_type = "application/x-ndjson; charset=utf-8"
    else:
        block = b"x" * 65536
        content_type = "application/json; charset=utf-8"
    head = ("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nConnection: close\r\n\r\n" % content_type)
    deadline = time.monotonic() + min(seconds, 120.0)
    try:
        handler.wfile.write(head.encode("ascii"))
        while time.monotonic() < deadline and not stopping.is_set():
            handler.wfile.write(block)
    except (OSError, ssl.SSLError, ValueError):
        pass
    handler.cut = True
