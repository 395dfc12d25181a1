#pragma once

#include "browser/DigestView.h"
#include "browser/FrameDigest.h"
#include "core/CommonDigest.h"
#include "core/DigestDialogs.h"
#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QKeyCombination>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace Digest::Testing {

/// The digest a frame shows in these tests: the core digest on the frame's query and grid, with
/// the commands of a digest that shows itself recorded instead of run.
class TFrameTestDigest : public TCommonDigest, public TDigestView {
public:
    TFrameTestDigest(TFrameDigest& frame, const QString& baseSql, const QString& table);

    TCommonDigest& Core() override { return *this; }
    void ChooseRecord() override { ++m_chosen; }
    void CloseHost() override { ++m_closed; }
    void ClearFastLocate() override { ++m_fastLocateCleared; }
    QWidget* HostForm() const override { return m_hostForm; }
    bool HasSavedSettings() const override { return m_savedSettings; }
    void DeleteSavedSettings() override { ++m_settingsDeleted; }

    int m_chosen = 0;
    int m_closed = 0;
    int m_fastLocateCleared = 0;
    int m_settingsDeleted = 0;
    bool m_savedSettings = false;
    QWidget* m_hostForm = nullptr;
};

/// Dialogs that record which of them a command opened, and are cancelled.
class TRecordingDialogs : public TDigestDialogs {
public:
    TDialogResult Run(TDigestDialogKind kind, TCommonDigest&, const TArrayFields&,
                      const TOperationHooks&) override {
        m_runs.append(kind);
        return {};
    }
    QString FindCriteria(TCommonDigest&, const TArrayFields&) override { return {}; }

    QList<TDigestDialogKind> m_runs;
};

/// An offscreen frame in a window of its own, showing the products of a fresh sample database
/// (ProductID, Name, ProductNumber, Color, ListPrice, by ProductID), with the focus in the grid
/// and the scripted user interface installed.
class FrameFixture : public ::testing::Test {
protected:
    static constexpr int Products = 40;

    void SetUp() override;
    void TearDown() override;

    /// Replaces the digest by one over another base query.
    TFrameTestDigest& MakeDigest(const QString& baseSql, const QString& table);
    TFrameTestDigest& TheDigest() { return *m_digest; }
    TDBGridExt& Grid() { return *m_frame->Grid(); }
    TQuery& Query() { return m_frame->Query(); }

    /// Types a key combination where the focus is, as the user would.
    void Press(QKeyCombination key);
    /// Clicks a data cell (row and column of the grid) with the modifiers held.
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void ClickTitle(int column);
    /// Lets the window repaint.
    static void Settle();
    /// The frame as painted now.
    QImage Grab() const;
    /// A data cell's rectangle in the grabbed image.
    QRect CellRect(int row, int column) const;
    /// The buffer rows holding marks.
    QList<int> MarkedRows();

    QTemporaryDir m_dir;
    TScriptedUserInterface m_ui;
    std::unique_ptr<TUserInterfaceInstaller> m_installer;
    TRecordingDialogs m_dialogs;
    std::unique_ptr<TFrameDigest> m_frame;
    std::unique_ptr<TFrameTestDigest> m_digest;
};

} // namespace Digest::Testing
