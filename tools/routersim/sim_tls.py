"""The api-ssl service: TLS in front of every connection, and the ways a handshake goes wrong.

    routersim.py --port 8729 --tls router.crt router.key
"""

import socket
import ssl
import time


def _server_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    return context


def _anonymous_context():
    """What RouterOS offers when api-ssl has no certificate: anonymous Diffie-Hellman only."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.set_ciphers("aNULL:!eNULL:@SECLEVEL=0")
    return context


class TlsService:
    def __init__(self, cert=None, key=None, wrong=None, anonymous=False):
        self._context = _anonymous_context() if anonymous else _server_context(cert, key)
        self._wrong = _server_context(*wrong) if wrong else None

    def accept(self, sock, faults):
        """The TLS socket after the handshake, or None when this connection ends here."""
        if faults.tls_stall:
            _swallow(sock)
            return None
        context = self._wrong if (faults.tls_wrong and self._wrong) else self._context
        if faults.tls_trickle:
            _trickle_handshake(sock, context, faults.tls_trickle)
            return None
        # TLS 1.3 session tickets go out just before the first reply: without this the reply
        # waits for the client's delayed acknowledgement of them.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            tls = context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
            tls.do_handshake()
        except (ssl.SSLError, OSError):
            return None
        if faults.tls_close_after_handshake:
            tls.close()
            return None
        return tls


def _trickle_handshake(sock, context, pause_ms):
    """Answers the client's hello one byte every pause_ms milliseconds, until the client goes."""
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return
            incoming.write(data)
            try:
                tls.do_handshake()
            except ssl.SSLWantReadError:
                pass
            answer = outgoing.read()
            for i in range(len(answer)):
                sock.sendall(answer[i : i + 1])
                time.sleep(pause_ms / 1000.0)
    except (ssl.SSLError, OSError):
        pass


def _swallow(sock):
    """Reads the client's hello and whatever follows, answers nothing, until the client goes."""
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass
