#!/usr/bin/python3
"""Loopback stream server for the player tests.

Usage: stream_server.py <folder>. <folder>/stream.mp3 is the audio looped;
<folder>/title holds the current StreamTitle (re-read at every metadata block);
each request's path is appended to <folder>/requests. Prints the port, then serves:
  /icy             an ICY stream with metadata every 8192 bytes, about real time
  /stall           headers, then nothing
  /forbidden-once  403 on the first request, the ICY stream afterwards
  /redirect-loop   a redirect to itself, for ever
  /hops/<n>        n redirects in a row, then the ICY stream
A connection that opens with a TLS handshake is closed at once (logged as "tls"),
as by a host whose secure link cannot be opened.
"""
import os
import socket
import sys
import threading
import time

FOLDER = sys.argv[1]
METAINT = 8192
lock = threading.Lock()
seen = {}


def title():
    try:
        with open(os.path.join(FOLDER, "title"), encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return ""


def metadata_block():
    text = ("StreamTitle='%s';" % title().replace("'", "")).encode("utf-8")
    blocks = (len(text) + 15) // 16
    return bytes([blocks]) + text.ljust(blocks * 16, b"\0")


def icy(conn, wants_meta):
    with open(os.path.join(FOLDER, "stream.mp3"), "rb") as f:
        audio = f.read()
    head = ("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Loopback FM\r\n")
    if wants_meta:
        head += "icy-metaint: %d\r\n" % METAINT
    conn.sendall((head + "\r\n").encode())
    pos = 0
    sent = 0
    started = time.monotonic()
    while True:
        chunk = audio[pos:pos + METAINT]
        pos = (pos + METAINT) % len(audio)
        if len(chunk) < METAINT:
            chunk += audio[:METAINT - len(chunk)]
        conn.sendall(chunk + (metadata_block() if wants_meta else b""))
        sent += len(chunk)
        # About 64 kbit/s after the first few seconds' burst.
        ahead = sent / 8000.0 - 3 - (time.monotonic() - started)
        if ahead > 0:
            time.sleep(ahead)


def handle(conn):
    try:
        request = b""
        while b"\r\n\r\n" not in request:
            data = conn.recv(4096)
            if not data:
                return
            request += data
            if request.startswith(b"\x16"):
                with lock:
                    with open(os.path.join(FOLDER, "requests"), "a") as f:
                        f.write("tls\n")
                return
        lines = request.decode("latin-1").split("\r\n")
        path = lines[0].split(" ")[1]
        wants_meta = any(l.lower().startswith("icy-metadata: 1") for l in lines)
        with lock:
            seen[path] = seen.get(path, 0) + 1
            count = seen[path]
            with open(os.path.join(FOLDER, "requests"), "a") as f:
                f.write(path + "\n")
        if path == "/stall":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
            time.sleep(600)
        elif path == "/forbidden-once" and count == 1:
            conn.sendall(b"HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        elif path == "/redirect-loop" or (path.startswith("/hops/") and path != "/hops/0"):
            target = path if path == "/redirect-loop" else "/hops/%d" % (int(path[6:]) - 1)
            conn.sendall(("HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n"
                          % target).encode())
        elif path in ("/icy", "/forbidden-once", "/hops/0"):
            icy(conn, wants_meta)
        else:
            conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


main()
