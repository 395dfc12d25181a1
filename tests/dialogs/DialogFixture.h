#pragma once

#include "core/ArrayFields.h"
#include "core/CommonDigest.h"
#include "core/ScriptedUserInterface.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class QWidget;

namespace Digest {
class TfmChange;
}

namespace Digest::Testing {

/// A digest over the sample products in a temporary database, and the scripted user interface
/// installed. The database is made once for all tests of the program.
class DialogFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// The next modal form is shown and handed to Script, which types and presses keys in it;
    /// its modal result is whatever the keys made of it (Cancel when none closed it).
    void AnswerForm(std::function<void(TfmChange& form)> script);
    /// Messages the scripted interface was shown, in order.
    QStringList Messages() const;

    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_connectionString;

    TConnection m_connection;
    TQuery m_query;
    TScriptedUserInterface m_ui;
    std::unique_ptr<TUserInterfaceInstaller> m_installer;
    std::unique_ptr<TCommonDigest> m_digest;
};

/// Types Text into Widget key by key; unlike QTest::keyClicks, any alphabet.
void TypeKeys(QWidget* widget, const QString& text);

/// A field as the digest discovers one: visible, typed in (modeNotCall), no procedures.
TFieldInfo PlainField(const QString& name, ftSL type, qint32 size = 0, bool necessary = false);

} // namespace Digest::Testing
