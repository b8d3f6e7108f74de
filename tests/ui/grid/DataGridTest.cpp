// The plain data grid: one column per field, made anew when the fields change, clickable
// titles, the selected column, the row indicator and the current row kept with the query's.

#include "../UiDbFixture.h"

#include "ui/grid/DataGrid.h"
#include "ui/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the plain data grid against a real query of three fields and thirty rows, working from
// both sides: the query is opened, closed and moved, and the grid is clicked and reconfigured.
// SetUp binds the grid to a query that is still closed, so each test calls open itself when it
// wants columns, then shows the grid before it clicks. The grid is given a bare pointer to the
// query, so q is declared before grid and is destroyed after it. Grid rows count from 0 and recNo
// from 1.
class DataGridTest : public UiDbTest {
protected:
    void SetUp() override
    {
        UiDbTest::SetUp();
        // The unquoted alias comes back as the field name ROWID_, while the quoted ones keep their
        // mixed case.
        q = query(QStringLiteral(
            "select g as rowid_, 'Nome ' || g as \"Produto\", g * 10 as \"Código\" from generate_series(1, 30) g"));
        grid = std::make_unique<ui::DataGrid>();
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->resize(500, 300);
        grid->setReadOnly(true);
        grid->setQuery(q.get());
    }

    void show()
    {
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    std::unique_ptr<db::Query> q;
    std::unique_ptr<ui::DataGrid> grid;
};

} // namespace

TEST_F(DataGridTest, OneColumnPerFieldTitledByItsName)
{
    EXPECT_EQ(grid->columnCount(), 0);
    q->open();
    show();
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->columnFieldName(0), QStringLiteral("ROWID_"));
    EXPECT_EQ(grid->columnFieldName(1), QStringLiteral("Produto"));
    EXPECT_EQ(grid->columnTitle(2), QStringLiteral("Código"));
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 1)).toString(), QStringLiteral("Nome 2"));
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(1, 1)) & Qt::ItemIsEditable);

    // Hidden columns, widths and titles survive a reopen of the same fields.
    grid->setColumnVisible(0, false);
    grid->setColumnWidth(1, 140);
    grid->setColumnTitle(2, QStringLiteral("Cód."));
    // The SQL is unchanged, so the reopened query has the same fields and the three settings made
    // above must still hold.
    q->close();
    q->open();
    EXPECT_FALSE(grid->isColumnVisible(0));
    EXPECT_EQ(grid->columnWidth(1), 140);
    EXPECT_EQ(grid->columnTitle(2), QStringLiteral("Cód."));

    // New fields: new columns, all shown.
    q->close();
    q->setSql({QStringLiteral("select 1 as a, 2 as b")});
    q->open();
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->columnFieldName(1), QStringLiteral("B"));
    EXPECT_TRUE(grid->isColumnVisible(0));
    grid->setColumnTitle(1, QStringLiteral("Bê"));
    EXPECT_EQ(grid->columnTitle(1), QStringLiteral("Bê"));
}

TEST_F(DataGridTest, TitleClicksSelectedColumnAndCurrentRow)
{
    q->open();
    show();
    QSignalSpy titles(grid.get(), &ui::DataGrid::titleClicked);
    QHeaderView* h = grid->horizontalHeader();
    // Section positions are viewport coordinates, as mouseClick expects, so the click lands 5
    // pixels inside the title of column 2.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, h->height() / 2));
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles[0][0].toInt(), 2);
    EXPECT_EQ(titles[0][1].toString(), QStringLiteral("Código"));

    EXPECT_EQ(grid->focusedRow(), 0);
    grid->setSelectedColumn(2);
    EXPECT_EQ(grid->selectedColumn(), 2);
    // Row 4 is the fifth record, so the click must take recNo to 5 and also move the selected
    // column from 2 to 1.
    const QRect cell = grid->visualRect(grid->model()->index(4, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(q->recNo(), 5);
    EXPECT_EQ(grid->selectedColumn(), 1);
    // Here the query moves and the grid follows: record 9 is row 8, and the current column stays
    // the one last clicked.
    q->setRecNo(9);
    EXPECT_EQ(grid->focusedRow(), 8);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    // The row indicator marks the current row.
    EXPECT_EQ(grid->model()->headerData(8, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    EXPECT_EQ(grid->model()->headerData(4, Qt::Vertical).toString(), QString());
    grid->setRowIndicator(false);
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
}
