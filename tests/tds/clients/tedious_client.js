// tedious (npm) against digest-server: a login, a batch of several kinds, parameters through
// sp_executesql, an error, a transaction. Usage: node tedious_client.js PORT USER PASSWORD
// (NODE_PATH names the folder that holds tedious).
'use strict';
const assert = require('assert');
const { Connection, Request, TYPES } = require('tedious');

const [port, user, password] = process.argv.slice(2);

function connect(database) {
  return new Promise((resolve, reject) => {
    const connection = new Connection({
      server: '127.0.0.1',
      authentication: { type: 'default', options: { userName: user, password } },
      options: { port: Number(port), database, encrypt: false, trustServerCertificate: true,
                 connectTimeout: 20000, requestTimeout: 60000, rowCollectionOnRequestCompletion: true },
    });
    connection.on('connect', (error) => (error ? reject(error) : resolve(connection)));
    connection.connect();
  });
}

function run(connection, sql, parameters = [], batch = false) {
  return new Promise((resolve, reject) => {
    const messages = [];
    const collect = (info) => messages.push(info.message);
    const request = new Request(sql, (error, rowCount, rows) => {
      connection.removeListener('infoMessage', collect);
      if (error) reject(Object.assign(error, { messages }));
      else resolve({ rowCount, rows, messages });
    });
    for (const [name, type, value] of parameters) request.addParameter(name, type, value);
    connection.on('infoMessage', collect);
    if (batch) connection.execSqlBatch(request);
    else connection.execSql(request);
  });
}

// Prepares Sql, executes it once for each of Values (parameter n) and unprepares it: the rows,
// and each request's error, in order.
function prepared(connection, sql, values) {
  return new Promise((resolve, reject) => {
    const rows = [];
    let step = 0;
    const next = () => {
      if (step < values.length) connection.execute(request, { n: values[step++] });
      else if (step++ === values.length) connection.unprepare(request);
      else resolve({ rows, handle: request.handle });
    };
    const request = new Request(sql, (error) => (error ? reject(error) : next()));
    request.addParameter('n', TYPES.Int);
    request.on('row', (columns) => rows.push(columns.map((column) => column.value)));
    request.on('prepared', next);
    request.on('error', reject);
    connection.prepare(request);
  });
}

function transaction(connection, action) {
  return new Promise((resolve, reject) =>
    connection[action]((error) => (error ? reject(error) : resolve())));
}

(async () => {
  const connection = await connect('master');
  await run(connection, "create table Tedious (id int, name nvarchar(20), price decimal(9,2), " +
            "made date, flag bit)", [], true);
  await run(connection, "insert into Tedious values (1, N'Ёлка', 12.5, '2024-01-02', 1)", [], true);

  const params = await run(connection, 'select id, name, price, made, flag from Tedious where id = @id and name = @name',
    [['id', TYPES.Int, 1], ['name', TYPES.NVarChar, 'Ёлка']]);
  assert.strictEqual(params.rows.length, 1);
  const row = params.rows[0].map((column) => column.value);
  assert.strictEqual(row[0], 1);
  assert.strictEqual(row[1], 'Ёлка');
  assert.strictEqual(row[2], 12.5);
  assert.strictEqual(row[3].toISOString().slice(0, 10), '2024-01-02');
  assert.strictEqual(row[4], true);

  // money, real, datetime and smalldatetime arrive as themselves, their values exact.
  await run(connection, 'create table Kinds (m money, sm smallmoney, r real, dt datetime, ' +
            'sdt smalldatetime)', [], true);
  await run(connection, "insert into Kinds values (-1.5, 2.25, 1.5, '2024-02-29T23:59:59.997', " +
            "'2024-02-29 23:59')", [], true);
  const kinds = (await run(connection, 'select * from Kinds', [], true)).rows[0];
  assert.deepStrictEqual(kinds.map((cell) => [cell.metadata.type.name, cell.metadata.dataLength]),
    [['MoneyN', 8], ['MoneyN', 4], ['FloatN', 4], ['DateTimeN', 8], ['DateTimeN', 4]]);
  assert.deepStrictEqual(kinds.slice(0, 3).map((cell) => cell.value), [-1.5, 2.25, 1.5]);
  assert.strictEqual(kinds[3].value.toISOString(), '2024-02-29T23:59:59.997Z');
  assert.strictEqual(kinds[4].value.toISOString(), '2024-02-29T23:59:00.000Z');

  // Parameters of those kinds come back exact, and a datetimeoffset as its UTC time.
  const typed = (await run(connection, 'select @m as m, @r as r, @dt as dt, @sdt as sdt, @dto as dto', [
    ['m', TYPES.Money, -922337203685477.5], ['r', TYPES.Real, 1.5],
    ['dt', TYPES.DateTime, new Date(Date.UTC(2024, 1, 29, 23, 59, 59, 997))],
    ['sdt', TYPES.SmallDateTime, new Date(Date.UTC(2024, 1, 29, 23, 59))],
    ['dto', TYPES.DateTimeOffset, new Date(Date.UTC(2024, 1, 29, 23, 59, 59, 123))]])).rows[0];
  assert.deepStrictEqual(typed.slice(0, 2).map((cell) => cell.value), [-922337203685477.5, 1.5]);
  assert.deepStrictEqual(typed.slice(2).map((cell) => cell.value.toISOString()),
    ['2024-02-29T23:59:59.997Z', '2024-02-29T23:59:00.000Z', '2024-02-29T23:59:59.123Z']);

  // A prepared statement runs again and again with new values (sp_prepare, sp_execute,
  // sp_unprepare), and a second one gets a handle of its own.
  const once = await prepared(connection, 'select @n + 1 as next, name from Tedious where id = @n', [1, 2, 1]);
  assert.deepStrictEqual(once.rows, [[2, 'Ёлка'], [2, 'Ёлка']]);
  const again = await prepared(connection, 'select @n * 2 as twice', [21]);
  assert.deepStrictEqual(again.rows, [[42]]);
  assert.notStrictEqual(once.handle, again.handle);

  const printed = await run(connection, "print 'from tedious'; select 2 as two", [], true);
  assert.ok(printed.messages.includes('from tedious'), printed.messages);

  await assert.rejects(run(connection, 'select * from NoSuchTable', [], true),
                       (error) => error.number === 208 && error.class === 16);

  await transaction(connection, 'beginTransaction');
  await run(connection, "insert into Tedious values (2, N'undone', 1, '2024-01-01', 0)", [], true);
  await transaction(connection, 'rollbackTransaction');
  await transaction(connection, 'beginTransaction');
  await run(connection, "insert into Tedious values (3, N'kept', 1, '2024-01-01', 0)", [], true);
  await transaction(connection, 'commitTransaction');
  const count = await run(connection, 'select count(*) from Tedious', [], true);
  assert.strictEqual(count.rows[0][0].value, 2);

  connection.close();
  console.log('tedious client: all checks passed');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
