"""Bad input and cancels against digest-server: each fault drops only its own connection, the
others are served on, nothing committed is lost. Usage: bad_input.py PORT USER PASSWORD"""
import socket
import struct
import sys
import time

import pytds

import raw_tds

PORT, USER, PASSWORD = int(sys.argv[1]), sys.argv[2], sys.argv[3]


def connect():
    return pytds.connect(server="127.0.0.1", port=PORT, user=USER, password=PASSWORD,
                         database="master", autocommit=True, login_timeout=20, timeout=60)


keeper = connect()  # a client that stays through every fault
cursor = keeper.cursor()
cursor.execute("create table Kept (v int)")
cursor.execute("insert into Kept values (1), (2), (3)")
cursor.execute("create table Digits (d int)")
cursor.execute("insert into Digits values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)")
cursor.execute("create table Numbers (n int)")
cursor.execute("insert into Numbers select a.d * 1000 + b.d * 100 + c.d * 10 + e.d "
               "from Digits a cross join Digits b cross join Digits c cross join Digits e")


def served():
    cursor.execute("select count(*) from Kept")
    assert cursor.fetchone()[0] == 3


def dropped(data, after_login=False):
    client = raw_tds.Client(PORT)
    if after_login:
        client.login(USER, PASSWORD)
    client.send(data)
    assert client.closed(), "the server kept a connection that sent %r" % data[:16]
    client.close()
    served()


# Packets that break the framing.
dropped(struct.pack(">BBHHBB", 0x12, 1, 4, 0, 1, 0))                 # shorter than its header
dropped(struct.pack(">BBHHBB", 0x12, 1, 0xFFFF, 0, 1, 0) + b"x" * 64)  # longer than any packet
dropped(raw_tds.packet(0x10, b"\x10\x00\x00\x00" + b"\x00" * 20))      # a login cut short
dropped(raw_tds.packet(0x01, b"\xff\xff\xff\x7f" + b"a\x00"), after_login=True)  # bad headers
dropped(raw_tds.packet(0x03, struct.pack("<IIHQI", 22, 18, 2, 0, 1) + b"\x04\x00a\x00"),
        after_login=True)                                              # an RPC cut short

# A packet that stops half way, then the client goes.
client = raw_tds.Client(PORT)
client.send(raw_tds.prelogin()[:20])
client.close()
served()

# A wrong password is refused with 18456 and the connection closed.
client = raw_tds.Client(PORT)
reply = client.login(USER, PASSWORD + "x")
assert b"\xaa" in reply and struct.pack("<I", 18456) in reply
assert raw_tds.last_done_status(reply) & 0x02
assert client.closed()

# No login reaches a file outside the data folder.
for attach in ("/etc/passwd", "../outside.sqlite", "/tmp/elsewhere.sqlite"):
    client = raw_tds.Client(PORT)
    reply = client.login(USER, PASSWORD, attach=attach)
    assert struct.pack("<I", 4060) in reply and raw_tds.last_done_status(reply) & 0x02, attach
    assert client.closed()

# A flood of connections that never log in.
flood = [raw_tds.Client(PORT) for _ in range(60)]
for index, client in enumerate(flood):
    client.send(raw_tds.prelogin() if index % 2 else b"\x10\x01")
served()
for client in flood:
    client.close()
served()

# A client that vanishes in the middle of a long result.
client = raw_tds.Client(PORT)
client.login(USER, PASSWORD)
client.send(raw_tds.batch("select a.n, replicate('y', 100) as y from Numbers a cross join Numbers b"))
client.read_exact(4096)
client.close()
served()

# An attention during a long statement: one DONE with the attention flag within a second, and
# the connection answers at once.
client = raw_tds.Client(PORT)
client.login(USER, PASSWORD)
client.send(raw_tds.batch("select count(*) from Numbers a cross join Numbers b "
                          "cross join Digits c"))
time.sleep(0.3)
started = time.monotonic()
client.send(raw_tds.ATTENTION)
reply = client.reply()
assert time.monotonic() - started < 1.0, "the cancel took %.2f s" % (time.monotonic() - started)
assert raw_tds.last_done_status(reply) & 0x20
assert reply.count(b"\xfd\x20\x00") + reply.count(b"\xfd\x21\x00") == 1, reply.hex()
client.send(raw_tds.batch("select 5"))
reply = client.reply()
assert raw_tds.last_done_status(reply) & 0x20 == 0
client.close()

# An attention after the reply was complete is still acknowledged, once.
client = raw_tds.Client(PORT)
client.login(USER, PASSWORD)
client.send(raw_tds.batch("select 1"))
client.reply()
client.send(raw_tds.ATTENTION)
assert raw_tds.last_done_status(client.reply()) & 0x20
client.send(raw_tds.batch("select 2"))
client.reply()
client.close()

served()
keeper.close()
print("bad input: all checks passed")
