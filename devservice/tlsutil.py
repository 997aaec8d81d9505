"""Certificate authority and server certificate for the stand-in service.

Everything is made with the `openssl` command in the state directory:
  ca.pem / ca.key           the CA that signs the server certificate
  server.pem / server.key   the server certificate for 127.0.0.1 and localhost
  wrong-ca.pem / wrong-ca.key  a second CA that signed nothing we serve
"""

import os
import secrets
import ssl
import subprocess

_EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def _openssl(args, cwd):
    proc = subprocess.run(["openssl"] + args, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    if proc.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], proc.stderr.decode("utf-8", "replace")))


def _make_ca(directory, name, common_name):
    _openssl(["req", "-x509"] + _EC + [
        "-keyout", name + ".key", "-out", name + ".pem", "-days", "3650",
        "-subj", "/O=Vandrilex Dev/CN=" + common_name,
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign",
    ], directory)


def make_certificates(directory):
    """Creates a fresh CA, a server certificate it signs and a second unrelated CA.

    Returns (server certificate path, server key path)."""
    os.makedirs(directory, exist_ok=True)
    old_umask = os.umask(0o077)
    try:
        _make_ca(directory, "ca", "Vandrilex Dev CA")
        _make_ca(directory, "wrong-ca", "Vandrilex Wrong CA")
        _openssl(["req"] + _EC + ["-keyout", "server.key", "-out", "server.csr",
                                  "-subj", "/O=Vandrilex Dev/CN=127.0.0.1"], directory)
        ext = os.path.join(directory, "server.ext")
        with open(ext, "w", encoding="ascii") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                    "basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n")
        _openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                  "-set_serial", "0x" + secrets.token_hex(8), "-days", "825",
                  "-out", "server.pem", "-extfile", "server.ext"], directory)
    finally:
        os.umask(old_umask)
    for public in ("ca.pem", "wrong-ca.pem", "server.pem"):
        os.chmod(os.path.join(directory, public), 0o644)
    return os.path.join(directory, "server.pem"), os.path.join(directory, "server.key")


def server_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(cert, key)
    return ctx
