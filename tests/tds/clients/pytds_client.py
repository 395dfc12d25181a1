"""python3-tds against digest-server: logins, every type, results, messages, errors,
transactions, cancelling, parameters. Usage: pytds_client.py PORT USER PASSWORD"""
import datetime
import decimal
import sys
import uuid

import pytds

PORT, USER, PASSWORD = int(sys.argv[1]), sys.argv[2], sys.argv[3]


def connect(database="pyclient", autocommit=True, password=PASSWORD, **options):
    return pytds.connect(server="127.0.0.1", port=PORT, user=USER, password=password,
                         database=database, autocommit=autocommit, login_timeout=20,
                         timeout=60, disable_connect_retry=True, **options)


def expect_error(action, number):
    try:
        action()
    except pytds.Error as error:
        assert getattr(error, "number", None) == number, (number, error)
        return error
    raise AssertionError("no error %d" % number)


def check(actual, expected, what):
    assert actual == expected, "%s: got %.200r, expected %.200r" % (what, actual, expected)


# Logins: a wrong password and a missing catalog are refused as SQL Server refuses them.
expect_error(lambda: connect(password="wrong"), 18456)
# SQL Server follows 4060 with 18456; pytds names the last number and every text.
refused = expect_error(lambda: connect(database="NoSuchCatalog"), 18456)
assert 'Cannot open database "NoSuchCatalog"' in str(refused), refused

with connect(database=None) as master:
    cursor = master.cursor()
    cursor.execute("select db_name()")
    check(cursor.fetchone()[0], "master", "database without a catalog")
    cursor.execute("create database pyclient")
    expect_error(lambda: cursor.execute("create database pyclient"), 1801)
    cursor.execute("use pyclient")
    cursor.execute("select db_name()")
    check(cursor.fetchone()[0], "pyclient", "database after USE")
    expect_error(lambda: cursor.execute("use NoSuchCatalog"), 911)

TYPES = """create table AllTypes (
    id int not null primary key, i int, ti tinyint, si smallint, bi bigint, b bit,
    d decimal(18, 4), n numeric(38, 10), m money, sm smallmoney, f float, r real,
    dt datetime, sdt smalldatetime, da date, tm time, dt2 datetime2,
    vc varchar(20), nvc nvarchar(20), vcm varchar(max), nvcm nvarchar(max), c char(5), nc nchar(5),
    vb varbinary(10), vbm varbinary(max), g uniqueidentifier, t text, nt ntext, im image)"""

ROW = (1, -2147483648, 255, -32768, 9223372036854775807, True,
       decimal.Decimal("-12345678901234.5678"), decimal.Decimal("1234567890123456789012345678.0123456789"),
       decimal.Decimal("922337203685477.5807"), decimal.Decimal("-214748.3648"), 1.0000000000000002, 1.5,
       datetime.datetime(2024, 2, 29, 23, 59, 59, 997000), datetime.datetime(2024, 2, 29, 23, 59),
       datetime.date(1, 1, 1), datetime.time(23, 59, 59, 123000), datetime.datetime(9999, 12, 31, 23, 59, 59, 999000),
       "Ёлка", "Привет, мир ☃", "x" * 9000, "я" * 5000, "ab   ", "Ж    ",
       b"\x00\xff\x10", b"\x01" * 10000, uuid.UUID("6f9619ff-8b86-d011-b42d-00c04fc964ff"),
       "Щи", "ёж", b"\x01\x02")

with connect() as conn:
    cursor = conn.cursor()
    cursor.execute(TYPES)
    # The long values travel as parameters (the long-value format, in chunks). Plain bytes go
    # out as nvarchar(max), which a varbinary column refuses (257), as on SQL Server.
    cursor.execute(
        "insert into AllTypes values (1, -2147483648, 255, -32768, 9223372036854775807, 1, "
        "-12345678901234.5678, 1234567890123456789012345678.0123456789, 922337203685477.5807, "
        "-214748.3648, 1.0000000000000002, 1.5, '2024-02-29T23:59:59.997', '2024-02-29 23:59', "
        "'0001-01-01', '23:59:59.123', '9999-12-31 23:59:59.999', 'Ёлка', N'Привет, мир ☃', "
        "%s, %s, 'ab', N'Ж', 0x00FF10, %s, '6F9619FF-8B86-D011-B42D-00C04FC964FF', 'Щи', N'ёж', "
        "0x0102)",
        ("x" * 9000, "я" * 5000, pytds.Binary(b"\x01" * 10000)))
    check(cursor.rowcount, 1, "rows inserted")
    cursor.execute("insert into AllTypes (id) values (2)")
    cursor.execute("select * from AllTypes order by id")
    rows = cursor.fetchall()
    check(len(rows), 2, "rows")
    names = [column[0] for column in cursor.description]
    for name, got, expected in zip(names, rows[0], ROW):
        check(got, expected, name)
    for name, got in zip(names[1:], rows[1][1:]):
        check(got, None, name + " NULL")
    # Each declared type reaches the client as itself (type and size as pytds reports them).
    kinds = {column[0]: (column[1], column[3]) for column in cursor.description}
    check([kinds[name] for name in ("m", "sm", "r", "f", "dt", "sdt", "dt2", "t", "nt", "im")],
          [(60, 8), (122, 4), (59, 4), (62, 8), (61, 8), (58, 4), (42, 8), (35, 2147483647),
           (99, 2147483647), (34, 2147483647)], "declared types")
    cursor.execute("select cast('2024-01-02 03:04:05.678' as datetime2(3)) as a, "
                   "cast('10:11:12' as time(0)) as b")
    check([(column[1], column[3], column[4]) for column in cursor.description],
          [(42, 7, 3), (41, 3, 0)], "type, size and scale of datetime2(3) and time(0)")
    check(cursor.fetchone(), (datetime.datetime(2024, 1, 2, 3, 4, 5, 678000), datetime.time(10, 11, 12)),
          "values of datetime2(3) and time(0)")

    # Several results, messages, and an error that ends only its own statement.
    cursor.execute("print 'first'; select 1 as a; select 'two' as b; print 'last'")
    check(cursor.fetchall(), [(1,)], "first result")
    assert cursor.nextset()
    check(cursor.fetchall(), [("two",)], "second result")
    texts = [str(message[1]) for message in cursor.messages]
    assert any("first" in text for text in texts), texts
    error = expect_error(lambda: cursor.execute("select * from NoSuchTable"), 208)
    check((error.severity, error.state), (16, 1), "class and state of 208")
    expect_error(lambda: cursor.execute("select 1 / 0 as x; select 42 as y"), 8134)
    cursor.execute("select 7")
    check(cursor.fetchone()[0], 7, "connection usable after errors")

    # Parameters travel as sp_executesql with their types.
    cursor.execute("select %s as a, %s as b, %s as c, %s as d, %s as e",
                   (5, "Щука", decimal.Decimal("-1.25"), None, datetime.date(2020, 5, 17)))
    check(cursor.fetchone(), (5, "Щука", decimal.Decimal("-1.25"), None, datetime.date(2020, 5, 17)),
          "parameters")
    cursor.execute("select nvc from AllTypes where id = %(id)s", {"id": 1})
    check(cursor.fetchone()[0], "Привет, мир ☃", "named parameter")

    # Procedures called by name, their parameters by position or by name.
    cursor.execute("create procedure AddOne @x int as select @x + 1 as y")
    cursor.callproc("AddOne", (41,))
    check(cursor.fetchall(), [(42,)], "procedure by position")
    check(cursor.get_proc_return_status(), 0, "return status")
    cursor.callproc("AddOne", {"@x": 1})
    check(cursor.fetchall(), [(2,)], "procedure by name")
    expect_error(lambda: cursor.callproc("AddOne; drop table AllTypes", (1,)), 2812)

    # Output parameters and the return status come back from procedures and sp_executesql.
    cursor.execute("create procedure Twice @x int, @y int output, @s nvarchar(20) output as "
                   "begin set @y = @x * 2; set @s = N'Ёж' + @s; return 7 end")
    outputs = cursor.callproc("Twice", (21, pytds.output(value=None, param_type="int"),
                                        pytds.output(value="a", param_type="nvarchar(20)")))
    check(outputs, [21, 42, "Ёжa"], "procedure outputs")
    check(cursor.get_proc_return_status(), 7, "return status of a procedure")
    outputs = cursor.callproc("sp_executesql", (
        "set @o = @i + 1; set @m = @i / 4.0", "@i int, @o int output, @m money output", 41,
        pytds.output(value=None, param_type="int"), pytds.output(value=None, param_type="money")))
    check(outputs[3:], [42, decimal.Decimal("10.25")], "sp_executesql outputs")
    expect_error(lambda: cursor.callproc("sp_executesql", (
        "set @o = 1", "@o int", pytds.output(value=None, param_type="int"))), 8162)

    # A statement prepared by sp_prepexec runs again by its handle until unprepared.
    cursor.callproc("sp_prepexec", (pytds.output(value=None, param_type="int"), "@n int",
                                    "select @n + 1 as next", 5))
    check(cursor.fetchall(), [(6,)], "sp_prepexec")
    handle = cursor.get_proc_outputs()[0]
    cursor.callproc("sp_execute", (handle, 41))
    check(cursor.fetchall(), [(42,)], "sp_execute")
    cursor.callproc("sp_unprepare", (handle,))
    expect_error(lambda: cursor.callproc("sp_execute", (handle, 1)), 8179)

    # A cancelled query leaves the connection usable.
    cursor.execute("create table Digits (d int)")
    cursor.execute("insert into Digits values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)")
    cursor.execute("create table Numbers (n int)")
    cursor.execute("insert into Numbers select a.d * 1000 + b.d * 100 + c.d * 10 + e.d "
                   "from Digits a cross join Digits b cross join Digits c cross join Digits e")
    cursor.execute("select a.n, b.n from Numbers a cross join Numbers b")
    cursor.fetchone()
    cursor.cancel()
    cursor.execute("select count(*) from Numbers")
    check(cursor.fetchone()[0], 10000, "after cancel")

# Autocommit off: a rollback undoes, a commit is seen by a second connection.
with connect(autocommit=False) as first, connect() as second:
    one = first.cursor()
    two = second.cursor()
    one.execute("create table Shared (v int)")
    first.commit()
    one.execute("insert into Shared values (1)")
    first.rollback()
    two.execute("select count(*) from Shared")
    check(two.fetchone()[0], 0, "rolled back")
    one.execute("insert into Shared values (2)")
    first.commit()
    two.execute("select v from Shared")
    check(two.fetchall(), [(2,)], "committed and seen by the other connection")
    two.execute("insert into Shared values (3)")
    one.execute("select count(*) from Shared")
    check(one.fetchone()[0], 2, "the other connection's commit")
    first.commit()

print("pytds client: all checks passed")
