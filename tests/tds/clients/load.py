"""20 connections x 50 statements at once against digest-server, every one answered and every
commit kept. Usage: load.py PORT USER PASSWORD"""
import sys
import threading

import pytds

PORT, USER, PASSWORD = int(sys.argv[1]), sys.argv[2], sys.argv[3]
CONNECTIONS, STATEMENTS = 20, 50


def connect():
    return pytds.connect(server="127.0.0.1", port=PORT, user=USER, password=PASSWORD,
                         database="master", autocommit=True, login_timeout=30, timeout=120)


with connect() as setup:
    setup.cursor().execute("create table Load (worker int, n int)")

failures = []


def work(worker):
    try:
        with connect() as conn:
            cursor = conn.cursor()
            for n in range(STATEMENTS):
                if n % 2:
                    cursor.execute("insert into Load values (%d, %d)" % (worker, n))
                    assert cursor.rowcount == 1
                else:
                    cursor.execute("select count(*) from Load where worker = %d" % worker)
                    assert cursor.fetchone()[0] == n // 2
    except Exception as error:  # reported below, with the worker
        failures.append((worker, repr(error)))


threads = [threading.Thread(target=work, args=(w,)) for w in range(CONNECTIONS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
assert not failures, failures
with connect() as check:
    cursor = check.cursor()
    cursor.execute("select count(*) from Load")
    total = cursor.fetchone()[0]
    assert total == CONNECTIONS * STATEMENTS // 2, total
print("load: %d statements answered" % (CONNECTIONS * STATEMENTS))
