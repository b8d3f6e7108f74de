// The grid view on real queries: columns, both data modes, footer, sorting and filtering from
// the header, custom draw, the check-box column and the focused row kept with the query's row.

#include "../UiDbFixture.h"
#include "support/Screenshot.h"

#include "ui/grid/FilterPopup.h"
#include "ui/grid/GridColumn.h"
#include "ui/grid/GridModel.h"
#include "ui/grid/GridHeader.h"
#include "ui/grid/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Exercises the grid view on generated ledger rows, so expected counts, sums and texts can be
// worked out from the row number g. Each test calls make for a closed query bound to a configured
// view, adjusts either one, opens the query, and calls showView where clicks or pixels matter.
// Input then goes through the header, the cells, the model or the query, and the result is read
// back from the view and the query together. These constants are view column indexes, so their
// order must match the order in which make adds the columns.
enum Col { Seq, Op, Qtd, Nome, Data, Sel };

// Errors that the guarded code catches land in the inherited failures list, so tests check its
// size and text instead of meeting a message box.
class GridViewTest : public UiDbTest {
protected:
    // The view as a screen would set it up, on a query of n sample rows (not opened).
    void make(int n, ui::DataMode mode = ui::DataMode::AllRows)
    {
        q = query(sampleSql(n));
        view = std::make_unique<ui::GridView>();
        view->setObjectName(QStringLiteral("cxGrid1DBTVMainTable"));
        view->resize(700, 400);
        view->setDataMode(mode);
        view->setQuery(q.get());
        struct ColumnDef {
            const char* field;
            const char* caption;
            int width;
        };
        // The entries follow the order of Col. Their widths add up to 613 pixels, which fits the
        // 700 pixel view even when the last column is shown, so cells can be clicked without
        // scrolling sideways.
        const ColumnDef columns[] = {{"SEQUENCIAL_MATERIAL", "ID Conta Corrente", 114}, {"OPERACAO", "Op.", 45},
                              {"QUANTIDADE", "Quantidade", 89},          {"DESCRICAO_MATERIAL", "Nome", 233},
                              {"DATA_SALDO", "Data Saldo", 91},          {"SEL", "", 41}};
        for (const ColumnDef& s : columns) {
            ui::GridColumn* c = view->addColumn(QString::fromLatin1(s.field), QString::fromUtf8(s.caption), s.width);
            // The object name is the prefix col_ plus the field name, which is what columnByName
            // looks up.
            c->setObjectName(QStringLiteral("col_") + QString::fromLatin1(s.field));
            c->setHeaderAlignment(Qt::AlignCenter);
        }
        // SEL starts hidden but keeps its index; the check-box test makes it visible.
        view->column(Sel)->setVisible(false);
        // addFooterItem returns the item's handle, kept in qtd and count because footerText and
        // setFooterValue take that and not a column index.
        qtd = view->addFooterItem(Qtd, ui::SummaryKind::Sum, QStringLiteral("QUANTIDADE"), QStringLiteral("#,##0.00"));
        count = view->addFooterItem(Seq, ui::SummaryKind::Count, QStringLiteral("SEQUENCIAL_MATERIAL"), QStringLiteral("Total:,0"));
    }

    void showView()
    {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Runs the events still queued after the window appears, so that layout and painting are
        // done before a test reads positions or scroll ranges.
        QApplication::processEvents();
    }

    // Reads the texts in view order, so the list reflects the current sort and filter. Empty
    // strings stand for nulls.
    QStringList columnTexts(int column)
    {
        QStringList out;
        for (int r = 0; r < view->rowCount(); ++r)
            out << view->displayText(r, column);
        return out;
    }

    // A plain click lands 8 pixels from the section's left edge, away from the drop-down button at
    // its right. With onButton the target is the centre of a 10 by 10 square starting 14 pixels
    // before the right edge: in the 45 pixel Op column it spans 31 to 40, so the click falls at
    // 35.
    void clickHeader(int column, bool onButton = false)
    {
        QHeaderView* h = view->horizontalHeader();
        const int x = h->sectionViewportPosition(column);
        const QRect section(x, 0, h->sectionSize(column), h->height());
        const QPoint at = onButton ? QRect(h->sectionViewportPosition(column) + h->sectionSize(column) - 14,
                                           section.center().y() - 5, 10, 10).center()
                                   : QPoint(x + 8, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }

    // Colour at the centre of a column's drop-down button, as the header paints it.
    QRgb buttonPixel(int column)
    {
        QHeaderView* h = view->horizontalHeader();
        const QImage img = h->viewport()->grab().toImage();
        const QRect section(h->sectionViewportPosition(column), 0, h->sectionSize(column), h->height());
        // Uses the header's own buttonRect, so the sampled point follows the button if its
        // geometry changes.
        return img.pixel(ui::GridHeader::buttonRect(section).center());
    }

    // The row is a view row, counted after sorting and filtering, and it must be in sight, since
    // the click goes to the cell's rectangle in the viewport.
    void clickCell(int row, int column)
    {
        const QRect r = view->visualRect(view->gridModel()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    std::unique_ptr<db::Query> q;
    // Declared after q, so it is destroyed first and does not outlive the query whose pointer it
    // was given.
    std::unique_ptr<ui::GridView> view;
    int qtd = -1;
    int count = -1;
};

} // namespace

TEST_F(GridViewTest, ColumnsHeadersWidthsAndDisplayTexts)
{
    make(50);
    q->open();
    q->setDisplayFormat(q->fieldIndex(QStringLiteral("QUANTIDADE")), QStringLiteral("###,##0.00000"));
    showView();
    const QAbstractItemModel* m = view->model();
    ASSERT_EQ(view->columnCount(), 6);
    EXPECT_EQ(m->headerData(Seq, Qt::Horizontal).toString(), QStringLiteral("ID Conta Corrente"));
    EXPECT_EQ(m->headerData(Qtd, Qt::Horizontal).toString(), QStringLiteral("Quantidade"));
    EXPECT_EQ(m->headerData(Qtd, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    EXPECT_EQ(view->horizontalHeader()->sectionSize(Nome), 233);
    EXPECT_EQ(view->column(Nome)->width(), 233);
    EXPECT_TRUE(view->horizontalHeader()->isSectionHidden(Sel));
    EXPECT_EQ(view->columnByName(QStringLiteral("col_OPERACAO")), view->column(Op));
    // The field is found in spite of the different letter case.
    EXPECT_EQ(view->columnByField(QStringLiteral("quantidade")), view->column(Qtd));

    // Display text with the field's format, the raw value as the edit role.
    const QModelIndex cell = m->index(0, Qtd);
    // Row 0 is g = 1, so the quantity is 1 * 1.5, shown with five decimals and a decimal comma.
    EXPECT_EQ(m->data(cell).toString(), QStringLiteral("1,50000"));
    EXPECT_DOUBLE_EQ(m->data(cell, Qt::EditRole).toDouble(), 1.5);
    EXPECT_EQ(view->displayText(9, Qtd), QString());  // null
    // The date is 1 January plus g % 31 days, which for g = 1 gives 2 January.
    EXPECT_EQ(view->displayText(0, QStringLiteral("data_saldo")), QStringLiteral("02/01/2025"));
    EXPECT_EQ(m->data(cell, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(m->data(m->index(0, Nome), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    // A hidden column is still a column, and any field can be read by name.
    EXPECT_EQ(view->value(3, Sel).toDouble(), 0.0);
    EXPECT_EQ(view->value(2, QStringLiteral("OPERACAO")).toString(), QStringLiteral("S"));

    // A user resizing a column changes its width; the minimum width holds.
    view->column(Op)->setMinWidth(50);
    EXPECT_EQ(view->horizontalHeader()->sectionSize(Op), 50);
    view->horizontalHeader()->resizeSection(Op, 20);
    EXPECT_EQ(view->column(Op)->width(), 50);
    view->horizontalHeader()->resizeSection(Nome, 150);
    EXPECT_EQ(view->column(Nome)->width(), 150);
}

TEST_F(GridViewTest, LoadOnDemandFetchesOnlyWhatScrollsIntoSight)
{
    make(20000, ui::DataMode::LoadOnDemand);
    // Must come before the open, because the first batch is fetched then.
    q->setBatchSize(200);
    q->open();
    showView();
    EXPECT_EQ(view->rowCount(), 200);
    EXPECT_LE(q->rowsTransferred(), 200);
    EXPECT_FALSE(view->canSort(Qtd));
    EXPECT_FALSE(view->canFilter(Qtd));

    // Reaching the end of the scroll range asks for one more batch, taking the view from 200 to
    // 400 rows. The bound on rowsTransferred shows that the rest of the 20000 stayed on the
    // server.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(view->rowCount(), 400);
    EXPECT_EQ(q->recordCount(), 400);
    EXPECT_LT(q->rowsTransferred(), 1000);

    // The footer shows what it is given; the view sums nothing itself.
    EXPECT_EQ(view->footerText(qtd), QString());
    // In this mode the caller supplies the totals; the item's format still adds the separators and
    // rounds to two decimals.
    view->setFooterValue(qtd, 1234567.891);
    view->setFooterValue(count, 0.0);
    EXPECT_EQ(view->footerText(qtd), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(view->footerText(count), QStringLiteral("Total:0"));

    // All-rows mode fetches the rest and holds every row; its sums are its own.
    view->setDataMode(ui::DataMode::AllRows);
    EXPECT_TRUE(q->allFetched());
    EXPECT_EQ(view->rowCount(), 20000);
    EXPECT_EQ(view->footerText(count), QStringLiteral("Total:20.000"));
    EXPECT_TRUE(view->canSort(Qtd));
}

TEST_F(GridViewTest, AllRowsModeHoldsEveryRowFromTheOpenAndSumsTheFilteredRows)
{
    make(50);
    // Five batches are needed for the 50 rows, so allFetched right after the open shows that the
    // view pulled them all without any scrolling.
    q->setBatchSize(10);
    q->open();
    EXPECT_TRUE(q->allFetched());
    EXPECT_EQ(view->rowCount(), 50);
    // 1 to 50 add up to 1275; less the null rows 10, 20, 30, 40 and 50 that is 1125, and times 1.5
    // it gives 1687.50.
    EXPECT_EQ(view->footerText(qtd), QStringLiteral("1.687,50"));
    EXPECT_EQ(view->footerText(count), QStringLiteral("Total:50"));
    view->setFooterValue(qtd, 1.0);  // ignored while the view sums
    EXPECT_EQ(view->footerText(qtd), QStringLiteral("1.687,50"));

    view->setColumnFilter(Op, QStringLiteral("S"));
    // The exits are the multiples of 3 up to 48, sixteen rows. The count includes row 30, whose
    // quantity is null and adds nothing to the sum.
    EXPECT_EQ(view->rowCount(), 16);
    // 3, 6, ... 48 without 30: (3+6+...+48 - 30) * 1.5
    EXPECT_EQ(view->footerText(qtd), QStringLiteral("567,00"));
    EXPECT_EQ(view->footerText(count), QStringLiteral("Total:16"));

    // Back to load-on-demand: filters and sort go, the footer shows the values given.
    view->setSortOrder(Qtd, ui::SortOrder::Descending);
    view->setDataMode(ui::DataMode::LoadOnDemand);
    EXPECT_EQ(view->rowCount(), 50);
    EXPECT_FALSE(view->isFiltered(Op));
    EXPECT_EQ(view->sortColumn(), -1);
    // The 1.0 given earlier was kept while the view summed for itself, and it shows once the mode
    // changes. The count item was given no value.
    EXPECT_EQ(view->footerText(qtd), QStringLiteral("1,00"));

    q->close();
    // Closing the query empties the view, and with no row left the focus is -1 and not 0.
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(view->focusedRow(), -1);
}

TEST_F(GridViewTest, HeaderClickSortsWhenAllowedAndTogglesTheDirection)
{
    make(30);
    q->open();
    showView();
    std::vector<ui::SortOrder> stateAtClick;
    // The slot records the column's sort state at the moment of the signal, which is how the order
    // of announcing and sorting can be checked below.
    ui::connect(view.get(), &ui::GridView::headerClicked, view.get(),
                [&](int column) { stateAtClick.push_back(view->sortOrder(column)); });

    clickHeader(Qtd);
    EXPECT_EQ(view->sortOrder(Qtd), ui::SortOrder::Ascending);
    QStringList texts = columnTexts(Qtd);
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"", "", "", }));  // 10, 20, 30 are null
    EXPECT_EQ(texts[3], QStringLiteral("1,5"));
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), Qtd);

    clickHeader(Qtd);
    EXPECT_EQ(view->sortOrder(Qtd), ui::SortOrder::Descending);
    // Record 30 has no quantity, so the largest value is 29 * 1.5 = 43.5 and record 29 comes
    // first. The three nulls move to the end, at rows 27 to 29.
    EXPECT_EQ(view->displayText(0, QStringLiteral("SEQUENCIAL_MATERIAL")), QStringLiteral("29"));
    EXPECT_EQ(columnTexts(Qtd).mid(27), (QStringList{"", "", ""}));
    // The click is announced before the view sorts: the handler sees the state it toggles from.
    EXPECT_EQ(stateAtClick, (std::vector<ui::SortOrder>{ui::SortOrder::None, ui::SortOrder::Ascending}));

    // Text column: nulls first, then byte order.
    clickHeader(Nome);
    EXPECT_EQ(view->sortOrder(Qtd), ui::SortOrder::None);
    texts = columnTexts(Nome);
    EXPECT_EQ(texts[0], QString());
    // Four nulls fill rows 0 to 3, so the names start at row 4. The letter is 65 + (g * 7) % 26: g
    // = 26 gives A and g = 15 gives B, each once in 30 rows.
    EXPECT_EQ(texts.mid(4, 2), (QStringList{"Produto A", "Produto B"}));  // 7, 14, 21, 28 are null
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(texts, sorted);

    // A column without the sorting option only reports the click.
    view->column(Op)->setSorting(false);
    clickHeader(Op);
    EXPECT_EQ(view->sortColumn(), Nome);
    // Four clicks so far, two on Qtd and one each on Nome and Op: the signal comes even when the
    // column refuses to sort.
    EXPECT_EQ(stateAtClick.size(), 4u);

    // In load-on-demand mode a click reorders nothing, yet the indicator toggles as above.
    view->setDataMode(ui::DataMode::LoadOnDemand);
    clickHeader(Qtd);
    EXPECT_EQ(view->sortColumn(), Qtd);
    EXPECT_EQ(view->sortOrder(Qtd), ui::SortOrder::Ascending);
    EXPECT_EQ(view->displayText(0, Seq), QStringLiteral("1"));
    clickHeader(Qtd);
    EXPECT_EQ(view->sortOrder(Qtd), ui::SortOrder::Descending);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view->displayText(0, Seq), QStringLiteral("1"));
    clickHeader(Op);
    EXPECT_EQ(view->sortColumn(), Qtd) << "a column without the sorting option still only reports";
    EXPECT_EQ(stateAtClick.size(), 7u);
}

TEST_F(GridViewTest, HeaderDropDownFiltersByValueIncludingBlanks)
{
    make(30);
    q->open();
    showView();
    // The blanks entry appears only when the column holds nulls: OPERACAO has none,
    // DESCRICAO_MATERIAL has them in rows 7, 14, 21 and 28.
    EXPECT_EQ(view->filterValues(Op), (QStringList{"(Todos)", "E", "S"}));
    // The button is grey while the column has no filter and turns blue once one is set.
    EXPECT_EQ(buttonPixel(Op), qRgb(96, 96, 96));
    EXPECT_EQ(view->filterValues(Nome).mid(0, 3), (QStringList{"(Todos)", "(Vazios)", "Produto A"}));

    clickHeader(Op, true);
    // The popup is found as a child of the view by its object name. Its three entries match
    // filterValues, so index 2 below is S.
    auto* popup = view->findChild<ui::FilterPopup*>(QStringLiteral("FilterPopup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->list()->model()->rowCount(), 3);
    EXPECT_EQ(view->sortColumn(), -1);  // a press on the button does not sort
    popup->choose(2);  // "S"
    EXPECT_TRUE(view->isFiltered(Op));
    EXPECT_EQ(buttonPixel(Op), qRgb(0, 0, 255));
    EXPECT_EQ(view->rowCount(), 10);
    for (int r = 0; r < view->rowCount(); ++r)
        EXPECT_EQ(view->displayText(r, Op), QStringLiteral("S"));

    // The other columns' lists offer only what the filtered rows hold.
    EXPECT_EQ(view->filterValues(Nome).size(), 1 + 1 + 9);  // all, blanks (row 21), nine names

    // Opens the list directly, without a click. The choice combines with the filter on Op: of the
    // ten exits, only record 21 has a null name.
    popup = qobject_cast<ui::FilterPopup*>(view->showFilterPopup(Nome));
    ASSERT_NE(popup, nullptr);
    popup->choose(1);  // "(Vazios)"
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->displayText(0, Seq), QStringLiteral("21"));
    // Clearing one column leaves the filter on Op in place, hence ten rows and not thirty.
    view->clearColumnFilter(Nome);
    EXPECT_EQ(view->rowCount(), 10);

    popup = qobject_cast<ui::FilterPopup*>(view->showFilterPopup(Op));
    ASSERT_NE(popup, nullptr);
    popup->choose(0);  // "(Todos)"
    EXPECT_FALSE(view->isFiltered(Op));
    EXPECT_EQ(view->rowCount(), 30);

    // Date and number values filter by value, not by text.
    view->setColumnFilter(Data, QDateTime(QDate(2025, 1, 5), QTime(0, 0)));
    EXPECT_EQ(columnTexts(Seq), (QStringList{"4"}));
    view->clearFilters();
    view->setColumnFilter(Qtd, 4.5);
    EXPECT_EQ(columnTexts(Seq), (QStringList{"3"}));

    // No filtering option, or load-on-demand mode: no drop-down.
    view->clearFilters();
    view->column(Op)->setFiltering(false);
    EXPECT_FALSE(view->canFilter(Op));
    EXPECT_TRUE(view->filterValues(Op).isEmpty());
    // A pixel that is no longer grey at the button's place shows that the header stopped painting
    // it there.
    EXPECT_NE(buttonPixel(Op), qRgb(96, 96, 96));
    view->setDataMode(ui::DataMode::LoadOnDemand);
    EXPECT_EQ(view->showFilterPopup(Nome), nullptr);
    EXPECT_NE(buttonPixel(Nome), qRgb(96, 96, 96));
}

TEST_F(GridViewTest, CustomDrawAndTheSelectedRowStyle)
{
    make(10);
    // The styler looks up the operation by the view row it is handed, so the colours stay with
    // their records when the order changes. It leaves the background alone on selected cells,
    // which keeps the focus band unbroken.
    view->setCellStyler([this](const ui::CellInfo& cell, ui::CellStyle& style) {
        const bool exit = view->displayText(cell.viewRow, QStringLiteral("OPERACAO")) == QStringLiteral("S");
        style.text = exit ? QColor(255, 0, 0) : QColor(0, 0, 255);
        if (cell.column == Qtd && !cell.selected) {
            style.background = QColor(229, 229, 229);
            style.bold = true;
        }
    });
    q->open();
    showView();
    const QAbstractItemModel* m = view->model();
    // These ask the model for the styled roles directly, so the styler can be checked apart from
    // the painting.
    auto fg = [&](int row, int col) { return m->data(m->index(row, col), Qt::ForegroundRole).value<QColor>(); };
    auto bg = [&](int row, int col) { return m->data(m->index(row, col), Qt::BackgroundRole).value<QColor>(); };
    auto bold = [&](int row, int col) { return m->data(m->index(row, col), Qt::FontRole).value<QFont>().bold(); };
    EXPECT_EQ(fg(2, Nome), QColor(255, 0, 0));   // row 3 is an exit, every column red
    EXPECT_EQ(fg(2, Seq), QColor(255, 0, 0));
    EXPECT_EQ(fg(3, Nome), QColor(0, 0, 255));
    EXPECT_EQ(bg(3, Qtd), QColor(229, 229, 229));
    EXPECT_TRUE(bold(3, Qtd));
    EXPECT_FALSE(bold(3, Nome));
    // The focused row: bold black on the 3D-light colour, custom text colour on top.
    ASSERT_EQ(view->focusedRow(), 0);
    EXPECT_EQ(bg(0, Nome), view->palette().color(QPalette::Midlight));
    EXPECT_TRUE(bold(0, Nome));
    EXPECT_EQ(fg(0, Nome), QColor(0, 0, 255));

    // What is painted: the 3D-light band under the focused row, grey around it.
    const QImage shot = view->viewport()->grab().toImage();
    const QRect focused = view->visualRect(m->index(0, Nome));
    // Sampled 2 pixels inside the corner, clear of the cell's border and text.
    EXPECT_EQ(shot.pixel(focused.left() + 2, focused.top() + 2), view->palette().color(QPalette::Midlight).rgb());
    const QRect grey = view->visualRect(m->index(3, Qtd));
    EXPECT_EQ(shot.pixel(grey.left() + 2, grey.top() + 2), QColor(229, 229, 229).rgb());
    // The last pixel column of the cell rectangle belongs to the grid line, not to the cell's
    // background.
    EXPECT_EQ(shot.pixel(grey.right(), grey.center().y()), view->gridLineColor().rgb());
}

TEST_F(GridViewTest, AFailingCustomDrawIsReportedOnceAndPaintingGoesOn)
{
    make(10);
    // Throws for whichever cell is styled, so a single paint of ten rows meets the error many
    // times over.
    view->setCellStyler([](const ui::CellInfo&, ui::CellStyle&) { throw std::runtime_error("draw failed"); });
    q->open();
    showView();
    // A second full paint must add no further report, and the wait lets any queued one arrive
    // before the count is read.
    view->viewport()->repaint();
    QTest::qWait(20);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "draw failed");
}

TEST_F(GridViewTest, CheckBoxColumnTogglesTheFieldThroughTheQuery)
{
    make(5);
    // Keeps the toggled value pending in the query instead of writing it to the database, which
    // updatesPending confirms.
    q->setCachedUpdates(true);
    q->open();
    ui::GridColumn* sel = view->column(Sel);
    sel->setVisible(true);
    // The first text is the checked value and the second the unchecked one. The sample query
    // selects 0 for SEL, so each box starts clear and the cell shows no text.
    sel->setCheckBox(QStringLiteral("1"), QStringLiteral("0"));
    sel->setEditable(true);
    showView();
    const QAbstractItemModel* m = view->model();
    EXPECT_EQ(m->data(m->index(2, Sel), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(m->data(m->index(2, Sel)).toString(), QString());

    // One click does two things: it makes row 2 current, which is record 3, and it flips the field
    // from 0 to 1.
    clickCell(2, Sel);
    EXPECT_EQ(q->recNo(), 3);
    EXPECT_EQ(q->fieldByName(QStringLiteral("SEL")).asString(), QStringLiteral("1"));
    EXPECT_EQ(m->data(m->index(2, Sel), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(q->updatesPending());
    clickCell(2, Sel);
    EXPECT_EQ(q->fieldByName(QStringLiteral("SEL")).asString(), QStringLiteral("0"));

    // Space toggles the focused row's box too.
    clickCell(4, Sel);
    QTest::keyClick(view->viewport(), Qt::Key_Space);
    EXPECT_EQ(view->value(4, Sel).toDouble(), 0.0);
    EXPECT_TRUE(failures.empty());

    // Not editable: a click leaves the value alone.
    sel->setEditable(false);
    clickCell(1, Sel);
    EXPECT_EQ(view->value(1, Sel).toDouble(), 0.0);
}

TEST_F(GridViewTest, EditableCellsPostTypedValues)
{
    make(5);
    q->setCachedUpdates(true);
    q->open();
    view->column(Qtd)->setEditable(true);
    view->column(Nome)->setEditable(true);
    QAbstractItemModel* m = view->model();
    EXPECT_FALSE(m->flags(m->index(0, Op)) & Qt::ItemIsEditable);
    // Typed text is read with a decimal comma, as it is displayed, and the value reaches the query
    // as the number 12.25.
    EXPECT_TRUE(m->setData(m->index(1, Qtd), QStringLiteral("12,25")));
    EXPECT_DOUBLE_EQ(view->value(1, Qtd).toDouble(), 12.25);
    EXPECT_TRUE(m->setData(m->index(1, Nome), QStringLiteral("Costela")));
    EXPECT_EQ(view->displayText(1, Nome), QStringLiteral("Costela"));
    EXPECT_EQ(view->footerText(qtd), QStringLiteral("31,75"));  // 1.5 + 12.25 + 4.5 + 6 + 7.5
    // Text that is no number is refused: setData returns false, one failure is reported, the query
    // goes back to browsing and the earlier 12.25 stays.
    EXPECT_FALSE(m->setData(m->index(1, Qtd), QStringLiteral("doze")));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(q->state(), db::Query::State::Browse);
    EXPECT_DOUBLE_EQ(view->value(1, Qtd).toDouble(), 12.25);
}

TEST_F(GridViewTest, FocusedRowFollowsTheQueryBothWays)
{
    make(40);
    int scrolls = 0;
    q->afterScroll = [&](db::Query&) { ++scrolls; };
    q->open();
    showView();
    // With 40 rows in descending order, record g sits at view row 40 - g. Record 1 is therefore at
    // row 39, row 3 holds record 37, and record 11 is at row 29.
    view->setSortOrder(Seq, ui::SortOrder::Descending);
    EXPECT_EQ(view->focusedRow(), 39);  // the query stayed on its first row: now at the bottom

    clickCell(3, Nome);
    EXPECT_EQ(view->focusedRow(), 3);
    EXPECT_EQ(q->recNo(), 37);
    EXPECT_EQ(q->fieldByName(QStringLiteral("SEQUENCIAL_MATERIAL")).asInteger(), 37);
    EXPECT_GT(scrolls, 0);

    q->setRecNo(11);
    EXPECT_EQ(view->focusedRow(), 29);
    EXPECT_EQ(view->currentIndex().row(), 29);
    // Created only now, so the earlier moves are not counted and setFocusedRow must announce
    // exactly one change.
    QSignalSpy moved(view.get(), &ui::GridView::focusedRowChanged);
    view->setFocusedRow(0);
    EXPECT_EQ(q->recNo(), 40);
    EXPECT_EQ(moved.count(), 1);

    // Filtering out the focused row moves the focus, and the query, to the first row held.
    view->setColumnFilter(Op, QStringLiteral("S"));
    // Record 40 is not a multiple of 3 and drops out. The order is still descending, so the first
    // row left is record 39.
    EXPECT_EQ(view->focusedRow(), 0);
    EXPECT_EQ(q->recNo(), 39);
    // A failure in the query's scroll event goes to the handler, not to Qt.
    q->afterScroll = [](db::Query&) { throw std::runtime_error("afterScroll failed"); };
    // The focus has to move for the scroll event to run: row 2 is record 33, while the query
    // stands on 39.
    clickCell(2, Nome);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "afterScroll failed");
}

TEST_F(GridViewTest, BareRowStoreAndScreenshot)
{
    make(30);
    view->setCellStyler([this](const ui::CellInfo& cell, ui::CellStyle& style) {
        style.text = view->displayText(cell.viewRow, QStringLiteral("OPERACAO")) == QStringLiteral("S")
            ? QColor(255, 0, 0)
            : QColor(0, 0, 255);
        if (cell.column == Qtd) {
            style.background = QColor(229, 229, 229);
            style.bold = true;
        }
    });
    q->open();
    q->setDisplayFormat(q->fieldIndex(QStringLiteral("QUANTIDADE")), QStringLiteral("###,##0.00000"));
    view->resize(640, 360);
    showView();
    // Ascending order on the row number keeps the layout fixed, so row 4 is record 5 in the
    // picture.
    view->setSortOrder(Seq, ui::SortOrder::Ascending);
    view->setFocusedRow(4);
    EXPECT_FALSE(view->grab().isNull());
    testsupport::screenshot(view.get(), QStringLiteral("grid_view.png"));

    // The same rows without a query: a store and its formats.
    const db::RowStore& store = q->rows();
    ui::GridView bare;
    // Formats are matched by field position, not by view column: the third one belongs to
    // QUANTIDADE, although that is column 0 here.
    bare.setRowStore(&store, {QString(), QString(), QStringLiteral("#,##0.0")});
    bare.addColumn(QStringLiteral("QUANTIDADE"));
    bare.addColumn(QStringLiteral("DATA_SALDO"));
    EXPECT_EQ(bare.rowCount(), 30);
    EXPECT_EQ(bare.displayText(0, 0), QStringLiteral("1,5"));
    EXPECT_EQ(bare.displayText(0, 1), QStringLiteral("02/01/2025"));
    bare.setSortOrder(0, ui::SortOrder::Descending);
    // Sorting works without a query as well: the largest quantity is record 29 at 43.5, since
    // record 30 is null.
    EXPECT_EQ(bare.displayText(0, 0), QStringLiteral("43,5"));
}
