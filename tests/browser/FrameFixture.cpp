#include "FrameFixture.h"

#include "core/CommonSelector.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "sample/SampleDatabase.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

namespace Digest::Testing {

using namespace Qt::StringLiterals;

TFrameTestDigest::TFrameTestDigest(TFrameDigest& frame, const QString& baseSql,
                                   const QString& table)
    : TCommonDigest(&frame.Query(), baseSql, table, frame.DigestGrid()) {}

void FrameFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_installer = std::make_unique<TUserInterfaceInstaller>(m_ui);
    m_frame = std::make_unique<TFrameDigest>();
    m_frame->SetConnectionString(u"Data Source=(embedded);AttachDbFilename="_s +
                                 m_dir.filePath(u"x.db"_s));
    CreateSampleDatabase(m_frame->Connection().Session(), Products);
    m_frame->CreateGrid();
    MakeDigest(u"select ProductID, Name, ProductNumber, Color, ListPrice from Production.Product "
               u"order by ProductID"_s,
               u"Production.Product"_s);
    m_frame->resize(640, 420);
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    Grid().setFocus();
    Settle();
}

void FrameFixture::TearDown() {
    if (m_frame)
        m_frame->SetDigest(nullptr);
    // The digest works on the frame's query, so it goes first.
    m_digest.reset();
    m_frame.reset();
    m_installer.reset();
    EXPECT_TRUE(m_ui.Failures().isEmpty()) << m_ui.Failures().join(u'\n').toStdString();
}

TFrameTestDigest& FrameFixture::MakeDigest(const QString& baseSql, const QString& table) {
    m_frame->SetDigest(nullptr);
    m_digest.reset();
    m_digest = std::make_unique<TFrameTestDigest>(*m_frame, baseSql, table);
    m_digest->SetDialogs(&m_dialogs);
    m_frame->SetDigest(m_digest.get());
    m_digest->BuildColumns(m_digest->SLFields().DisplayFields());
    m_digest->Reload(true);
    m_frame->ShowTopCount();
    return *m_digest;
}

void FrameFixture::Press(QKeyCombination key) {
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = m_frame.get();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    Settle();
}

void FrameFixture::ClickCell(int row, int column, Qt::KeyboardModifiers modifiers) {
    const QRect rect = Grid().visualRect(Grid().model()->index(row, column));
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, modifiers, rect.center());
    Settle();
}

void FrameFixture::ClickTitle(int column) {
    const QHeaderView* header = Grid().horizontalHeader();
    const QPoint center(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, center);
    Settle();
}

void FrameFixture::Settle() {
    QApplication::processEvents();
}

QImage FrameFixture::Grab() const {
    return m_frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect FrameFixture::CellRect(int row, int column) const {
    TDBGridExt& grid = *m_frame->Grid();
    const QRect rect = grid.visualRect(grid.model()->index(row, column));
    return rect.translated(grid.viewport()->mapTo(m_frame.get(), QPoint(0, 0)));
}

QList<int> FrameFixture::MarkedRows() {
    QList<int> rows;
    for (int row = 0; row < Query().RecordCount(); ++row)
        if (m_digest->Selector().IsRowSelected(row))
            rows.append(row);
    return rows;
}

} // namespace Digest::Testing
