#!/usr/bin/env python3
"""A stand-in for the online song service, for the client's tests, on 127.0.0.1 only.

One TLS server (certificate from the CA the test made) serves the identity service (a login form
at /connect/authorize that redirects with code and state, /connect/token with client
authentication, single-use codes and PKCE S256, /connect/endsession), the song API under /ss/v2
from the JSON fixtures, and /rpt/v1/report-usage. A second TLS server has a self-signed
certificate; a plain server is an HTTP CONNECT proxy; a last one accepts and never answers.

Test control (no authentication): GET /_test/log (what arrived), GET /_test/reset,
POST /_test/next (JSON: the answer of the next request: status, type, body, headers),
POST /_test/set (JSON: settings such as refuse_refresh, report_expected, report_answer),
GET /_test/big (an endless-looking body of 100 MiB without a length).

Prints one JSON line with the ports, then serves until stdin closes."""
import base64
import hashlib
import http.server
import json
import os
import secrets
import socket
import socketserver
import ssl
import sys
import threading
import urllib.parse

CLIENT_ID = "quenvaro-test-client"
CLIENT_SECRET = "test-client-secret"
SUBSCRIPTION_KEY = "test-subscription-key"
USER, PASSWORD = "singer", "hymn"

lock = threading.Lock()
state = {}


def reset():
    with lock:
        state.clear()
        state.update(log=[], tx={}, codes={}, access=set(), refresh=set(), next=[], settings={}, counter=0, connects=[])


reset()


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", ctype="application/json; charset=utf-8", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/_test/"):
            return self.control(path, body)
        entry = {
            "method": method, "path": path, "rawquery": url.query,
            "query": urllib.parse.parse_qs(url.query, keep_blank_values=True),
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
            "form": urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True),
        }
        with lock:
            state["log"].append(entry)
            planned = state["next"].pop(0) if state["next"] else None
        if planned:
            return self.send(planned.get("status", 200), planned.get("body", ""), planned.get("type", "application/json"),
                             planned.get("headers"))
        if path == "/connect/authorize":
            return self.authorize(method, entry)
        if path == "/connect/token":
            return self.token(entry)
        if path == "/connect/endsession":
            return self.send(200, "<html><body>Logged out</body></html>", "text/html")
        if path.startswith("/ss/v2") or path.startswith("/rpt/"):
            return self.api(method, path, entry, body)
        self.send(404, {"error": "not_found"})

    def control(self, path, body):
        if path == "/_test/log":
            with lock:
                return self.send(200, {"log": state["log"], "connects": state["connects"]})
        if path == "/_test/reset":
            reset()
            return self.send(200, {})
        if path == "/_test/next":
            with lock:
                state["next"].append(json.loads(body))
            return self.send(200, {})
        if path == "/_test/set":
            with lock:
                state["settings"].update(json.loads(body))
            return self.send(200, {})
        if path == "/_test/big":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"x" * (1 << 20)
            try:
                for _ in range(100):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
            return
        self.send(404, {})

    # Identity service -------------------------------------------------------------------------

    def authorize(self, method, entry):
        if method == "GET":
            q = {k: v[0] for k, v in entry["query"].items()}
            if q.get("response_type") != "code" or q.get("client_id") != CLIENT_ID or q.get("code_challenge_method") != "S256":
                return self.send(400, "bad authorization request", "text/plain")
            tx = secrets.token_hex(8)
            with lock:
                state["tx"][tx] = q
            page = ('<html><body><form method="post" action="/connect/authorize">'
                    f'<input type="hidden" name="tx" value="{tx}"><input name="username">'
                    '<input name="password" type="password"></form></body></html>')
            return self.send(200, page, "text/html; charset=utf-8")
        form = {k: v[0] for k, v in entry["form"].items()}
        with lock:
            q = state["tx"].pop(form.get("tx", ""), None)
        if q is None or form.get("username") != USER or form.get("password") != PASSWORD:
            return self.send(403, "login refused", "text/plain")
        code = secrets.token_urlsafe(12)
        with lock:
            state["codes"][code] = q
        location = q["redirect_uri"] + "?" + urllib.parse.urlencode({"code": code, "state": q.get("state", "")})
        self.send(302, "", "text/plain", {"Location": location})

    def issue(self):
        with lock:
            state["counter"] += 1
            n = state["counter"]
            access, refresh = f"access-{n}-{secrets.token_hex(4)}", f"refresh-{n}-{secrets.token_hex(4)}"
            state["access"].add(access)
            state["refresh"].add(refresh)
        return self.send(200, {"access_token": access, "refresh_token": refresh, "id_token": f"id-{n}",
                               "expires_in": 3600, "token_type": "Bearer"})

    def token(self, entry):
        if entry["headers"].get("Content-Type") != "application/x-www-form-urlencoded":
            return self.send(400, {"error": "invalid_request"})
        form = {k: v[0] for k, v in entry["form"].items()}
        grant = form.get("grant_type")
        if grant == "authorization_code":
            expected = "Basic " + base64.b64encode(f"{CLIENT_ID}:{CLIENT_SECRET}".encode()).decode()
            if entry["headers"].get("Authorization") != expected or form.get("client_id") != CLIENT_ID:
                return self.send(401, {"error": "invalid_client"})
            with lock:
                q = state["codes"].pop(form.get("code", ""), None)
            if q is None or form.get("redirect_uri") != q["redirect_uri"]:
                return self.send(400, {"error": "invalid_grant"})
            digest = hashlib.sha256(form.get("code_verifier", "").encode()).digest()
            if base64.urlsafe_b64encode(digest).rstrip(b"=").decode() != q["code_challenge"]:
                return self.send(400, {"error": "invalid_grant"})
            return self.issue()
        if grant == "refresh_token":
            if form.get("client_id") != CLIENT_ID or form.get("client_secret") != CLIENT_SECRET:
                return self.send(401, {"error": "invalid_client"})
            with lock:
                refuse = state["settings"].get("refuse_refresh")
                known = form.get("refresh_token") in state["refresh"]
                if known and not refuse:
                    state["refresh"].discard(form.get("refresh_token"))
            if refuse or not known:
                return self.send(400, {"error": "invalid_grant"})
            return self.issue()
        self.send(400, {"error": "unsupported_grant_type"})

    # Song API ----------------------------------------------------------------------------------

    def api(self, method, path, entry, body):
        if entry["headers"].get("Ocp-Apim-Subscription-Key") != SUBSCRIPTION_KEY:
            return self.send(401, {"error": "invalid_subscription_key"})
        if path == "/ss/v2":
            return self.send(200, fixture("version.json"))
        auth = entry["headers"].get("Authorization", "")
        with lock:
            valid = auth.startswith("Bearer ") and auth[7:] in state["access"]
        if not valid:
            return self.send(401, {"error": "invalid_token"})
        if path == "/rpt/v1/report-usage":
            if method != "POST" or entry["headers"].get("Content-Type") != "application/json":
                return self.send(415, {"error": "unsupported_media_type"})
            with lock:
                expected = state["settings"].get("report_expected")
                answer = state["settings"].get("report_answer", {"data": {"usage": []}})
            if expected is not None and json.loads(body) != expected:
                return self.send(400, {"error": "unexpected_report", "message": body.decode()})
            return self.send(200, answer)
        parts = path.split("/")[3:]  # after /ss/v2
        if parts == ["songs"]:
            keyword = entry["query"].get("filter[search]", [""])[0]
            if keyword == "nothing at all":
                return self.send(404, {"error": "not_found"})
            result = fixture("search.json")
            if keyword == "without title":
                del result["data"]["results"][0]["title"]
            return self.send(200, result)
        if parts == ["rights"]:
            return self.send(200, fixture("rights.json"))
        if len(parts) >= 2 and parts[0] == "songs" and parts[1].isdigit():
            number = int(parts[1])
            name = {2: {"lyrics-preview": "lyrics-preview.json", "lyrics": "lyrics.json", "chordpro": "chordpro.json"}}
            if len(parts) == 2:
                doc = fixture("song.json")
            elif len(parts) == 3 and parts[2] in name[2]:
                doc = fixture(name[2][parts[2]])
            elif len(parts) == 3 and parts[2] == "get-chord-sheet-pdf":
                return self.send(200, b"%PDF-1.4\n% chord sheet " + str(number).encode() + b"\n%%EOF\n", "application/pdf")
            else:
                return self.send(404, {"error": "not_found"})
            doc["data"]["songNumber"] = number
            return self.send(200, doc)
        self.send(404, {"error": "not_found"})


class TlsServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, cert, key):
        super().__init__(("127.0.0.1", 0), Handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(cert, key)
        self.ctx = ctx

    def get_request(self):
        sock, addr = self.socket.accept()
        sock.settimeout(10)
        try:
            return self.ctx.wrap_socket(sock, server_side=True), addr
        except (ssl.SSLError, OSError):
            sock.close()
            raise


def pipe(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    finally:
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def proxy_client(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            conn.close()
            return
        data += chunk
    line = data.split(b"\r\n", 1)[0].decode("latin-1").split()
    if len(line) < 2 or line[0] != "CONNECT":
        conn.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
        conn.close()
        return
    host, _, port = line[1].rpartition(":")
    with lock:
        state["connects"].append(line[1])
    try:
        upstream = socket.create_connection(("127.0.0.1" if host == "localhost" else host, int(port)), timeout=10)
    except OSError:
        conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        conn.close()
        return
    upstream.settimeout(None)
    conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    threading.Thread(target=pipe, args=(conn, upstream), daemon=True).start()
    threading.Thread(target=pipe, args=(upstream, conn), daemon=True).start()


def serve_sockets(listener, handler):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def silent(conn):
    held.append(conn)  # accepted, never answered


held = []

if __name__ == "__main__":
    folder, FIXTURES = sys.argv[1], sys.argv[2]
    main = TlsServer(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    selfsigned = TlsServer(os.path.join(folder, "self.pem"), os.path.join(folder, "self.key"))
    listeners = {}
    for name in ("proxy", "silent"):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        s.listen(16)
        listeners[name] = s
    for server in (main, selfsigned):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=serve_sockets, args=(listeners["proxy"], proxy_client), daemon=True).start()
    threading.Thread(target=serve_sockets, args=(listeners["silent"], silent), daemon=True).start()
    print(json.dumps({"main": main.server_address[1], "self": selfsigned.server_address[1],
                      "proxy": listeners["proxy"].getsockname()[1], "silent": listeners["silent"].getsockname()[1]}),
          flush=True)
    sys.stdin.read()
