"""Leaves a transaction open on digest-server until the server goes: commits one row, then
inserts a second without committing, says "ready" and waits. Usage: open_transaction.py PORT USER
PASSWORD"""
import sys

import pytds

PORT, USER, PASSWORD = int(sys.argv[1]), sys.argv[2], sys.argv[3]
conn = pytds.connect(server="127.0.0.1", port=PORT, user=USER, password=PASSWORD,
                     database="master", autocommit=False, login_timeout=20, timeout=60)
cursor = conn.cursor()
cursor.execute("create table Pending (v int)")
cursor.execute("insert into Pending values (1)")
conn.commit()
cursor.execute("insert into Pending values (2)")
print("ready", flush=True)
sys.stdin.read()
