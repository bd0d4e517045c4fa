"""A web server on 127.0.0.1 for the download tests, stopping by itself.

Arguments: the file to write its port to, a name, a rate in bytes a second,
and optionally a file to serve. It answers "/downloads/<name>" with a 200
header and then the file (1 MB of "x" without one) at that rate, or, at rate
0, nothing more at all, as a server that stalls does; every other path gets
404. It ends after 120 seconds at the latest.
"""
import os
import socket
import sys
import threading
import time

LIFETIME = 120


def serve(conn, name, rate, body):
    with conn:
        conn.settimeout(LIFETIME)
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
        path = request.split(b" ", 2)[1].decode("latin-1")
        if path != "/downloads/" + name:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body))
        if rate == 0:
            time.sleep(LIFETIME)
            return
        # A tenth of the rate every tenth of a second.
        chunk = max(1, rate // 10)
        try:
            for i in range(0, len(body), chunk):
                conn.sendall(body[i:i + chunk])
                time.sleep(0.1)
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
    rate = int(sys.argv[3])
    if len(sys.argv) > 4:
        with open(sys.argv[4], "rb") as f:
            body = f.read()
    else:
        body = b"x" * 1000000
    end = time.monotonic() + LIFETIME
    while time.monotonic() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, sys.argv[2], rate, body), daemon=True).start()


if __name__ == "__main__":
    main()
