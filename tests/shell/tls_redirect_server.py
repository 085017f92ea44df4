#!/usr/bin/env python3
# An HTTPS server on 127.0.0.1 for tests: every request is answered with a redirect to the address given
# on the command line. Prints its port and process id, then serves for at most a minute.
import http.server
import os
import ssl
import sys
import threading
import time

cert, key, target = sys.argv[1], sys.argv[2], sys.argv[3]


class Redirect(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Redirect)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], os.getpid(), flush=True)
time.sleep(60)
