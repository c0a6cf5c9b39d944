"""A loopback mirror that misbehaves, for the download timeout tests.

  bad_mirror.py hang PORTFILE   accepts every connection and never answers
  bad_mirror.py cut PORTFILE    answers 200 with a long Content-Length, sends
                                a few bytes and closes the connection
  bad_mirror.py trickle PORTFILE
                                answers 200 with a long Content-Length and
                                sends one byte a second for as long as the
                                client stays

Binds 127.0.0.1 on a free port, writes the port to PORTFILE, counts the
requests it saw in PORTFILE.requests; the caller bounds its life (timeout).
"""
import os
import socket
import sys
import threading
import time

mode, portfile = sys.argv[1], sys.argv[2]
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(64)
requests = 0
lock = threading.Lock()
held = []


def serve(conn):
    global requests
    with lock:
        requests += 1
        # Renamed into place: a reader never sees the file truncated.
        with open(portfile + ".requests.tmp", "w") as f:
            f.write(str(requests))
        os.replace(portfile + ".requests.tmp", portfile + ".requests")
    if mode == "hang":
        held.append(conn)  # keep it open, say nothing
        return
    try:
        conn.recv(65536)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n"
                     b"Content-Type: application/octet-stream\r\n\r\n\x1f\x8b\x08\x00junk")
        while mode == "trickle":
            time.sleep(1)
            conn.sendall(b"x")
    except OSError:
        pass
    finally:
        conn.close()


with open(portfile + ".tmp", "w") as f:
    f.write(str(srv.getsockname()[1]))
os.replace(portfile + ".tmp", portfile)
while True:
    c, _ = srv.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
