"""A web server on 127.0.0.1 for the download tests, stopping by itself.

It answers "/downloads/<stalled name>" with a 200 header promising 1 MB and
then one byte a second, as a server that stalls does, and every other path
with 404. It writes its port to the file given as its first argument, serves
the name given as its second, and ends after 120 seconds at the latest.
"""
import os
import socket
import sys
import threading
import time

LIFETIME = 120


def serve(conn, stalled):
    with conn:
        conn.settimeout(LIFETIME)
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
        path = request.split(b" ", 2)[1].decode("latin-1")
        if path != "/downloads/" + stalled:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n")
        deadline = time.monotonic() + LIFETIME
        try:
            while time.monotonic() < deadline:
                conn.sendall(b"x")
                time.sleep(1)
        except OSError:
            pass


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(1)
    with open(sys.argv[1] + ".new", "w") as f:
        f.write(str(listener.getsockname()[1]))
    # Renamed into place, so the test never reads half a port number.
    os.rename(sys.argv[1] + ".new", sys.argv[1])
    end = time.monotonic() + LIFETIME
    while time.monotonic() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, sys.argv[2]), daemon=True).start()


if __name__ == "__main__":
    main()
