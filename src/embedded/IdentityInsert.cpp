// SET IDENTITY_INSERT: explicit values for a table's identity column, one table at a time.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ServerErrors.h"

namespace Digest::Embedded {

// The session holds at most one table id in IdentityInsert, with 0 meaning none. A system table
// counts as missing. A table without an identity column fails with 8106 before the ON/OFF value is
// even checked.
void TInterpreter::SetIdentityInsert(const TSetOptionStatement& statement) {
    const TTableMeta* table = m_session.Catalog().FindTable(statement.Table);
    if (!table || table->System)
        throw ServerErrors::InvalidObject(JoinName(statement.Table));
    if (!table->IdentityColumn())
        throw EDataError(QStringLiteral("Table '%1' does not have the identity property. Cannot "
                                        "perform SET operation.")
                             .arg(table->Name),
                         8106, 16);
    // OFF clears the setting only when this table holds it. OFF for any other table changes
    // nothing.
    if (statement.Value == QLatin1StringView("off")) {
        if (m_session.IdentityInsert == table->Id)
            m_session.IdentityInsert = 0;
        return;
    }
    if (statement.Value != QLatin1StringView("on"))
        throw ServerErrors::Syntax(statement.Value, statement.Line);
    // ON for a second table fails with 8107 while another table holds the setting. If the holder's
    // id no longer resolves in the catalog, this table simply takes over.
    if (m_session.IdentityInsert != 0 && m_session.IdentityInsert != table->Id) {
        const TTableMeta* other = m_session.Catalog().TableById(m_session.IdentityInsert);
        if (other)
            throw EDataError(QStringLiteral("IDENTITY_INSERT is already ON for table '%1.%2'. "
                                            "Cannot perform SET operation for table '%3'.")
                                 .arg(m_session.DatabaseName(), other->FullName(), table->Name),
                             8107, 16);
    }
    m_session.IdentityInsert = table->Id;
}

void TInterpreter::CheckIdentityInsert(const TInsertStatement& statement,
                                       const TTableMeta& target) const {
    const TColumnMeta* identity = target.IdentityColumn();
    if (!identity)
        return;
    // Column names compare case-insensitively, so ID and id both name the identity column.
    bool named = false;
    for (const QString& column : statement.Columns)
        named = named || column.compare(identity->Name, Qt::CaseInsensitive) == 0;
    // The two checks make the column list agree with the setting. Naming the identity column needs
    // the setting ON for this table (544 through IdentityInsert). With the setting ON, the column
    // must be named (545).
    if (named && m_session.IdentityInsert != target.Id)
        throw ServerErrors::IdentityInsert(target.Name);
    if (!named && m_session.IdentityInsert == target.Id)
        throw EDataError(QStringLiteral("Explicit value must be specified for identity column in "
                                        "table '%1' either when IDENTITY_INSERT is set to ON or "
                                        "when a replication user is inserting into a NOT FOR "
                                        "REPLICATION identity column.")
                             .arg(target.Name),
                         545, 16);
}

} // namespace Digest::Embedded
