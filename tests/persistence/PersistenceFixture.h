#pragma once

#include "core/ScriptedUserInterface.h"
#include "persistence/SimpleDigestEx.h"
#include "support/QtPrinters.h"

#include <QByteArray>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

namespace Digest::Testing {

/// Sets an environment variable for the fixture's life and puts the old value back.
class TEnvironmentOverride {
public:
    TEnvironmentOverride(const char* name, const QByteArray& value);
    ~TEnvironmentOverride();
    TEnvironmentOverride(const TEnvironmentOverride&) = delete;
    TEnvironmentOverride& operator=(const TEnvironmentOverride&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

/// A fresh sample database of its own, the scripted user interface, and a caller's window with
/// a group box for digests shown in a parent control.
class PersistenceFixture : public ::testing::Test {
protected:
    static constexpr int Products = 40;
    static const QString ProductsSql;

    void SetUp() override;
    void TearDown() override;

    /// A product digest; Parent nullptr gives it a window of its own.
    std::unique_ptr<TSimpleDigestEx> MakeDigest(QWidget* parent, TSettingsStorage storage,
                                                int operCode = 0, const QString& saveName = {},
                                                const QString& fileName = {});
    void Exec(const QString& sql) const;
    /// Rows of a select, each a list of its values.
    QList<QVariantList> Rows(const QString& sql) const;
    /// A file path in the fixture's folder.
    QString Path(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_connectionString;
    TScriptedUserInterface m_ui;
    std::unique_ptr<TUserInterfaceInstaller> m_installer;
    std::unique_ptr<QWidget> m_window;
    QGroupBox* m_box = nullptr;
};

/// A little-endian string record of Windows-1251 bytes, as the record layout writes it.
QByteArray RecordOf(const QByteArray& bytes);

} // namespace Digest::Testing
