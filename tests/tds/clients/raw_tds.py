"""A bare TDS client for tests that must send what no driver sends: hand-made packets, cut
messages, an attention at a chosen moment."""
import socket
import struct
import time

TDS74 = 0x74000004


def packet(kind, payload, status=1, packet_id=1):
    return struct.pack(">BBHHBB", kind, status, len(payload) + 8, 0, packet_id, 0) + payload


def prelogin():
    options = [(0, b"\x0b\x00\x00\x00\x00\x00"), (1, b"\x02"), (3, b"\x00" * 4), (4, b"\x00")]
    offset = len(options) * 5 + 1
    head, data = b"", b""
    for token, value in options:
        head += struct.pack(">BHH", token, offset + len(data), len(value))
        data += value
    return packet(0x12, head + b"\xff" + data)


def scramble(password):
    out = bytearray()
    for byte in password.encode("utf-16-le"):
        out.append((((byte << 4) & 0xF0) | (byte >> 4)) ^ 0xA5)
    return bytes(out)


def login7(user, password, database="", version=TDS74, attach=""):
    texts = [("host", "tests"), ("user", user), ("password", None), ("app", "raw_tds"),
             ("server", "127.0.0.1"), ("extension", ""), ("library", "raw_tds"),
             ("language", ""), ("database", database)]
    fixed = 94
    data = b""
    pairs = b""
    for name, text in texts:
        encoded = scramble(password) if name == "password" else text.encode("utf-16-le")
        pairs += struct.pack("<HH", fixed + len(data), len(encoded) // 2)
        data += encoded
    pairs += b"\x00" * 6  # client id
    pairs += struct.pack("<HH", fixed + len(data), 0)  # SSPI
    pairs += struct.pack("<HH", fixed + len(data), len(attach))
    data += attach.encode("utf-16-le")
    pairs += struct.pack("<HH", fixed + len(data), 0)  # new password
    pairs += struct.pack("<I", 0)
    head = struct.pack("<IIIIII", fixed + len(data), version, 4096, 7, 0, 0)
    head += bytes([0xE0, 0x03, 0x00, 0x00]) + struct.pack("<iI", 0, 0x409)
    body = head + pairs + data
    assert len(head + pairs) == fixed
    return packet(0x10, body)


def batch(text, version=TDS74):
    headers = struct.pack("<IIHQI", 22, 18, 2, 0, 1)
    return packet(0x01, headers + text.encode("utf-16-le"))


ATTENTION = packet(0x06, b"")


class Client:
    def __init__(self, port, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)

    def send(self, data):
        self.sock.sendall(data)

    def read_exact(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise ConnectionError("closed")
            data += chunk
        return data

    def reply(self):
        """The data of one whole reply message."""
        data = b""
        while True:
            kind, status, length = struct.unpack(">BBH", self.read_exact(4))
            self.read_exact(4)
            data += self.read_exact(length - 8)
            if status & 1:
                return data

    def login(self, user, password, database="", attach=""):
        self.send(prelogin())
        self.reply()
        self.send(login7(user, password, database, attach=attach))
        return self.reply()

    def closed(self):
        """True when the server closed the connection (within the timeout)."""
        try:
            while self.sock.recv(4096):
                pass
            return True
        except socket.timeout:
            return False
        except ConnectionError:
            return True

    def close(self):
        self.sock.close()


def last_done_status(reply):
    """The status of the DONE token closing a 7.4 reply."""
    assert reply[-13] == 0xFD, reply[-13:].hex()
    return struct.unpack("<H", reply[-12:-10])[0]


def wait_until(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False
