#include "GridFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>

namespace Digest::Testing {

void TGridFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_connection.SetConnectionString(QStringLiteral("Data Source=(embedded);AttachDbFilename=") +
                                     m_dir.filePath(QStringLiteral("grid.db")));
    m_connection.Execute(QStringLiteral("create table Goods (ID int not null primary key, "
                                        "Name nvarchar(50) not null, Price float null, "
                                        "Note ntext null)"));
    QString batch = QStringLiteral("begin transaction ");
    for (int i = 1; i <= RowCount; ++i)
        batch +=
            QStringLiteral("insert into Goods (ID, Name, Price, Note) values "
                           "(%1, N'Товар %1', %2, %3) ")
                .arg(i)
                .arg(i * 1.5)
                .arg(i % 2 ? QStringLiteral("N'примечание %1'").arg(i) : QStringLiteral("NULL"));
    batch += QStringLiteral("commit transaction");
    m_connection.Execute(batch);
    m_query.SetConnection(&m_connection);
    m_query.SetSQL(QStringLiteral("select ID, Name, Price, Note from Goods order by ID"));
    m_query.Open();
    m_source.SetDataSet(&m_query);

    m_grid = std::make_unique<TDBGridExt>();
    m_grid->SetDataSource(&m_source);
    m_grid->resize(440, 300);
    struct Column {
        const char* field;
        const char* caption;
        int width;
    };
    const Column columns[] = {{"ID", "Код", 50},
                              {"Name", "Наименование", 150},
                              {"Price", "Цена", 80},
                              {"Note", "Примечание", 120}};
    TDBGridColumns& grid = m_grid->Columns();
    grid.BeginUpdate();
    grid.Clear();
    for (const Column& c : columns) {
        TColumn& column = grid.Add();
        column.SetFieldName(QString::fromUtf8(c.field));
        column.SetTitleCaption(QString::fromUtf8(c.caption));
        column.SetWidth(c.width);
    }
    grid.EndUpdate();
}

void TGridFixture::TearDown() {
    m_grid.reset();
}

void TGridFixture::Show() {
    m_grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_grid.get()));
    QApplication::processEvents();
}

QPoint TGridFixture::TitleCenter(int index) const {
    const QHeaderView* header = m_grid->horizontalHeader();
    return {header->sectionViewportPosition(index) + header->sectionSize(index) / 2,
            header->height() / 2};
}

void TGridFixture::ClickTitle(int index) {
    QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      TitleCenter(index));
}

void TGridFixture::SendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos,
                             Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void TGridFixture::DragTitle(const QPoint& from, const QPoint& to) {
    QWidget* viewport = m_grid->horizontalHeader()->viewport();
    SendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        SendMouse(viewport, QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton,
                  Qt::LeftButton);
    SendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

QImage TGridFixture::Grab() const {
    return m_grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPoint TGridFixture::ToImage(const QPoint& client) const {
    const QWidget* header = m_grid->horizontalHeader();
    return header->mapTo(m_grid.get(), QPoint(-m_grid->IndicatorWidth(), 0)) + client;
}

QRect TGridFixture::CellRect(int row, int column) const {
    const QRect rect = m_grid->visualRect(m_grid->model()->index(row, column));
    return rect.translated(m_grid->viewport()->mapTo(m_grid.get(), QPoint(0, 0)));
}

} // namespace Digest::Testing
