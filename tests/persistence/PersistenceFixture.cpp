/*
 * Builds each persistence test's world and the helpers the tests share. SetUp makes a temporary
 * folder, installs the scripted user interface, creates a sample database file in that folder and
 * puts a group box inside a caller's window. MakeDigest builds a product digest on that database.
 * Exec and Rows each open a fresh connection from the same connection string, so they see what the
 * digests committed. RecordOf builds the byte form of one string item, which the tests compare
 * against written records. TearDown releases the window and the installer, then fails the test if
 * the scripted interface recorded any failures.
 */
#include "PersistenceFixture.h"

#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"
#include "sample/SampleDatabase.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace Digest::Testing {

using namespace Qt::StringLiterals;

// Shared by every digest MakeDigest builds; the settings tests also compare a record's select part
// against the query derived from it.
const QString PersistenceFixture::ProductsSql =
    u"select ProductID, Name, ProductNumber, Color, ListPrice from Production.Product"_s;

// Remembers whether the variable existed and its old value before overwriting it, because the
// destructor needs both.
TEnvironmentOverride::TEnvironmentOverride(const char* name, const QByteArray& value)
    : m_name(name)
    , m_had(qEnvironmentVariableIsSet(name))
    , m_old(qgetenv(name)) {
    qputenv(name, value);
}

// An unset variable is unset again rather than restored as empty, so code that checks whether the
// variable exists sees the same answer as before.
TEnvironmentOverride::~TEnvironmentOverride() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

void PersistenceFixture::SetUp() {
    // The temporary folder holds the database file and any .dgs files, so nothing below can run
    // without it.
    ASSERT_TRUE(m_dir.isValid());
    m_installer = std::make_unique<TUserInterfaceInstaller>(m_ui);
    // The database lives in the fixture's folder, so each test starts from an empty settings store
    // and a fresh set of Products rows.
    m_connectionString = u"Data Source=(embedded);AttachDbFilename="_s + Path(u"x.db"_s);
    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    CreateSampleDatabase(connection.Session(), Products);

    m_window = std::make_unique<QWidget>();
    m_window->resize(700, 480);
    auto* layout = new QVBoxLayout(m_window.get());
    // Digests built with this box as their parent stand for digests shown in a parent control. A
    // digest built with a null parent gets a window of its own instead.
    m_box = new QGroupBox(u"Товары"_s, m_window.get());
    layout->addWidget(m_box);
}

void PersistenceFixture::TearDown() {
    m_window.reset();
    m_installer.reset();
    // Checked after the window and the installer are released, so the check also covers whatever
    // their release records.
    EXPECT_TRUE(m_ui.Failures().isEmpty()) << m_ui.Failures().join(u'\n').toStdString();
}

std::unique_ptr<TSimpleDigestEx>
PersistenceFixture::MakeDigest(QWidget* parent, TSettingsStorage storage, int operCode,
                               const QString& saveName, const QString& fileName) {
    return std::make_unique<TSimpleDigestEx>(ProductsSql, u"Production.Product"_s,
                                             m_connectionString, parent, operCode, saveName,
                                             storage, fileName);
}

void PersistenceFixture::Exec(const QString& sql) const {
    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    connection.Execute(sql);
}

// Walks the result from First to Eof and copies each field's value in column order. A count query
// therefore comes back as one row holding one value.
QList<QVariantList> PersistenceFixture::Rows(const QString& sql) const {
    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(sql);
    query.Open();
    QList<QVariantList> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QVariantList row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row.append(query.Field(i).Value());
        rows.append(row);
    }
    return rows;
}

QString PersistenceFixture::Path(const QString& name) const {
    return m_dir.filePath(name);
}

// The length is written low byte first, in four bytes. For example, a 300-byte text (0x012C) gives
// the header 2C 01 00 00, and "15" gives 02 00 00 00 followed by '1' and '5'.
QByteArray RecordOf(const QByteArray& bytes) {
    const qint32 length = static_cast<qint32>(bytes.size());
    QByteArray record;
    for (int i = 0; i < 4; ++i)
        record.append(static_cast<char>((length >> (8 * i)) & 0xFF));
    return record + bytes;
}

} // namespace Digest::Testing
