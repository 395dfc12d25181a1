#pragma once

#include "browser/SimpleDigest.h"
#include "core/DigestDialogs.h"
#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QGroupBox>
#include <QKeyCombination>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class QToolButton;

namespace Digest::Testing {

/// The quick search that the find dialog will build: every field with a value asks for names
/// beginning with it. Records each run.
class TQuickFindDialogs : public TDigestDialogs {
public:
    TDialogResult Run(TDigestDialogKind kind, TCommonDigest& digest, const TArrayFields& fields,
                      const TOperationHooks& hooks) override;
    QString FindCriteria(TCommonDigest& digest, const TArrayFields& fields) override;

    QList<TDigestDialogKind> m_runs;
    QStringList m_values;
};

/// Digests that show themselves over a fresh sample database, with the scripted user interface
/// installed. A caller's window with a group box is ready for digests that are embedded.
class ViewFixture : public ::testing::Test {
protected:
    static constexpr int Products = 40;
    static const QString ProductsSql;

    void SetUp() override;
    void TearDown() override;

    /// A digest over the products; Parent nullptr gives it a window of its own.
    TSimpleDigest& MakeDigest(QWidget* parent, const QString& sql = ProductsSql,
                              const QString& table = QStringLiteral("Production.Product"));
    TSimpleDigest& TheDigest() { return *m_digest; }
    /// Shows the digest's window (its own or the caller's) and puts the focus into the grid.
    void ShowDigest();
    void Exec(const QString& sql);

    /// The hints of the bar's buttons that are shown, left to right.
    QStringList ShownHints() const;
    /// The left edges of the bar's buttons that are shown, left to right.
    QList<int> ShownLefts() const;
    QToolButton* StandardButton(int index) const;

    /// Types a key combination where the focus is.
    static void Press(QKeyCombination key);
    static void Settle();
    /// Saves a picture of the widget beside the test program.
    static QString SaveScreenshot(QWidget& widget, const QString& name);

    QTemporaryDir m_dir;
    QString m_connectionString;
    TScriptedUserInterface m_ui;
    std::unique_ptr<TUserInterfaceInstaller> m_installer;
    TQuickFindDialogs m_dialogs;
    // The caller's window: a group box filling it.
    std::unique_ptr<QWidget> m_window;
    QGroupBox* m_box = nullptr;
    std::unique_ptr<TSimpleDigest> m_digest;
};

} // namespace Digest::Testing
