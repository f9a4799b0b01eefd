"""One client connection: read sentences, record them, answer them, and apply the faults asked for."""

import random
import socket
import time
import traceback

from sim_commands import Connection
from sim_wire import Closed, ProtocolError, SentenceReader, encode_sentence

_SEND_CHUNK = 1 << 20


class Faults:
    """Misbehaviour on demand; sentence numbers count every non-empty sentence of a connection from 1."""

    def __init__(self, close_after_login=False, close_reply_at=None, garbage_reply=None,
                 silent_after=None, byte_at_a_time=False, delay_ms=0, fault_connection=None,
                 garbage_bytes=64, random_seed=None, stall_reply_at=None, trickle=None, flood_reply=None,
                 tls_wrong=False, tls_stall=False, tls_close_after_handshake=False, trickle_from=1,
                 tls_trickle=None, sentence_delay_ms=0):
        self.close_after_login = close_after_login
        self.close_reply_at = close_reply_at  # (sentence number, bytes of the reply to send)
        self.garbage_reply = garbage_reply
        self.silent_after = silent_after
        self.byte_at_a_time = byte_at_a_time
        self.delay_ms = delay_ms
        self.fault_connection = fault_connection
        self.garbage_bytes = garbage_bytes
        self.rng = random.Random(random_seed)
        self.stall_reply_at = stall_reply_at  # (sentence number, bytes of the reply to send before going silent)
        self.trickle = trickle  # (bytes a piece, milliseconds between pieces)
        self.trickle_from = trickle_from  # the first reply trickled (its sentence number)
        self.flood_reply = flood_reply  # (sentence number, one-word sentences sent before its reply)
        self.tls_wrong = tls_wrong  # the other certificate (--tls-wrong) instead of --tls
        self.tls_stall = tls_stall  # the handshake never gets an answer
        self.tls_close_after_handshake = tls_close_after_handshake
        self.tls_trickle = tls_trickle  # milliseconds between the handshake answer's bytes
        self.sentence_delay_ms = sentence_delay_ms  # a wait before each sentence of a reply sent whole

    def applies_to(self, conn):
        return self.fault_connection is None or self.fault_connection == conn


class Session:
    def __init__(self, conn, sock, router, faults, recorder, stats, tls=None, log=None):
        self.conn = conn
        self.log = log  # a RouterLog, or None
        self.tls = tls
        self.sock = sock
        self.router = router
        self.faults = faults if faults.applies_to(conn) else Faults()
        self.recorder = recorder
        self.stats = stats

    def run(self):
        self.recorder.event(self.conn, "open")
        if self.tls is not None:
            tls = self.tls.accept(self.sock, self.faults)
            if tls is None:
                self.recorder.event(self.conn, "close", pending=0)
                _close(self.sock)
                return
            self.sock = tls
        reader = SentenceReader(self.sock)
        client = Connection(self.router, _peer_address(self.sock))
        count = 0
        stalled = False
        try:
            while True:
                words = reader.read_sentence()
                if not words:
                    continue
                count += 1
                started = time.monotonic()
                self.recorder.sentence(self.conn, words)
                if stalled or (self.faults.silent_after is not None and count >= self.faults.silent_after):
                    continue
                with self.router.state.lock:
                    reply = client.handle(words)
                if self.log is not None:
                    self.log.entries(self.conn, reply.log)
                data, close = self._misbehave(count, reply.encode(), reply)
                with self.stats.sending():
                    self._send(data, count, reply)
                    self.stats.reply(self.conn, count, words[0], len(data), started, reply.log)
                if close:
                    break
                stalled = self.faults.stall_reply_at is not None and self.faults.stall_reply_at[0] == count
        except (Closed, ProtocolError, OSError):
            pass
        except Exception:
            traceback.print_exc()
        finally:
            self.recorder.event(self.conn, "close", pending=reader.pending())
            _close(self.sock)

    def _misbehave(self, count, data, reply):
        f = self.faults
        close = reply.close or (f.close_after_login and reply.login)
        if f.delay_ms:
            time.sleep(f.delay_ms / 1000.0)
        if f.garbage_reply == count:
            return bytes(f.rng.getrandbits(8) for _ in range(f.garbage_bytes)), True
        if f.close_reply_at is not None and f.close_reply_at[0] == count:
            return data[: f.close_reply_at[1]], True
        if f.stall_reply_at is not None and f.stall_reply_at[0] == count:
            return data[: f.stall_reply_at[1]], False
        if f.flood_reply is not None and f.flood_reply[0] == count:
            return encode_sentence([b"!re"]) * f.flood_reply[1] + data, close
        return data, close

    def _send(self, data, count, reply):
        if self.faults.sentence_delay_ms and data == reply.encode():
            for piece in [reply.listing] + [encode_sentence(s) for s in reply.sentences]:
                if piece:
                    time.sleep(self.faults.sentence_delay_ms / 1000.0)
                    self.sock.sendall(piece)
            return
        if self.faults.byte_at_a_time:
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for i in range(len(data)):
                self.sock.sendall(data[i : i + 1])
            return
        if self.faults.trickle is not None and count >= self.faults.trickle_from:
            piece, pause = self.faults.trickle
            for start in range(0, len(data), piece):
                self.sock.sendall(data[start : start + piece])
                time.sleep(pause / 1000.0)
            return
        view = memoryview(data)
        for start in range(0, len(data), _SEND_CHUNK):
            self.sock.sendall(view[start : start + _SEND_CHUNK])


def _peer_address(sock):
    try:
        return sock.getpeername()[0]
    except OSError:
        return "0.0.0.0"


def _close(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()
