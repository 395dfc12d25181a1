#pragma once

#include "core/CommonDigest.h"
#include "core/DigestDialogs.h"
#include "core/DigestGrid.h"
#include "core/ScriptedUserInterface.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace Digest::Testing {

/// A stand-in for the visual layer's dialogs: each run takes the next scripted answer, which
/// may fill in the dialog's copy of its fields.
class TScriptedDialogs : public TDigestDialogs {
public:
    using TAnswer = std::function<bool(TArrayFields& fields, QString& text)>;
    void Answer(TDigestDialogKind kind, TAnswer answer) { m_answers.push_back({kind, answer}); }
    TDialogResult Run(TDigestDialogKind kind, TCommonDigest& digest, const TArrayFields& fields,
                      const TOperationHooks& hooks) override;
    QString FindCriteria(TCommonDigest& digest, const TArrayFields& fields) override;
    int Runs() const { return m_runs; }
    int Pending() const { return static_cast<int>(m_answers.size()); }

private:
    std::deque<std::pair<TDigestDialogKind, TAnswer>> m_answers;
    int m_runs = 0;
};

/// A grid stand-in that keeps its columns and records the cells drawn.
class TRecordingGrid : public TDigestGrid {
public:
    TDataSource* DataSource() const override { return nullptr; }
    void ClearColumns() override { m_columns.clear(); }
    void AddColumn(const TGridColumn& column) override { m_columns.push_back(column); }
    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    TGridColumn Column(int index) const override { return m_columns.at(index); }
    QFont TitleFont() const override { return m_font; }
    void Repaint() override {}
    void ResetSortMarks() override { ++m_sortResets; }
    void DefaultDrawDataCell(const TGridCell& cell) override { m_drawn.push_back(cell); }
    bool ExecColumnSettings(const QString&) override { return m_settingsAnswer; }

    QList<TGridColumn> m_columns;
    QFont m_font;
    QList<TGridCell> m_drawn;
    int m_sortResets = 0;
    bool m_settingsAnswer = false;
};

/// A fresh sample database in a temporary folder, the main query on it and the scripted user
/// interface installed.
class DigestFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Connection string of a database file in the test's folder; Products > 0 fills it with
    /// the sample tables first.
    QString Database(const QString& name, int products);
    /// A digest on the main query (the fixture keeps it).
    TCommonDigest& MakeDigest(const QString& baseSql, const QString& table);
    /// Runs a statement on the test's database.
    void Exec(const QString& sql);
    /// The first column of the first row of a query on the test's database.
    QString Scalar(const QString& sql);
    /// Names of the fields of a set, in order.
    static QStringList Names(const TArrayFields& fields);

    QTemporaryDir m_dir;
    TConnection m_connection;
    TQuery m_query;
    TScriptedUserInterface m_ui;
    std::unique_ptr<TUserInterfaceInstaller> m_installer;
    TScriptedDialogs m_dialogs;
    std::unique_ptr<TCommonDigest> m_digest;
};

} // namespace Digest::Testing
