#pragma once

#include "browser/DBGridExt.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"

#include <QEvent>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace Digest::Testing {

/// An offscreen grid over a table of the embedded server: Goods with RowCount rows, shown through
/// four columns ID "Код" 50, Name "Наименование" 150, Price "Цена" 80, Note "Примечание" 120.
class TGridFixture : public ::testing::Test {
protected:
    static constexpr int RowCount = 40;

    void SetUp() override;
    void TearDown() override;

    /// Shows the grid and waits until it has been painted.
    void Show();
    /// Center of a column's header, in the header's coordinates.
    QPoint TitleCenter(int index) const;
    void ClickTitle(int index);
    /// A mouse event sent straight to a widget (buttons held during moves).
    static void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos,
                          Qt::MouseButton button, Qt::MouseButtons buttons);
    /// Drags a header section from one point of the header to another.
    void DragTitle(const QPoint& from, const QPoint& to);
    /// The grid as painted now.
    QImage Grab() const;
    /// A point of the grid's client coordinates (the indicator column's left edge is 0, the
    /// header's top is 0) in the grabbed image.
    QPoint ToImage(const QPoint& client) const;
    /// The rectangle of a data cell in the grabbed image.
    QRect CellRect(int row, int column) const;

    QTemporaryDir m_dir;
    TConnection m_connection;
    TQuery m_query;
    TDataSource m_source;
    std::unique_ptr<TDBGridExt> m_grid;
};

} // namespace Digest::Testing
