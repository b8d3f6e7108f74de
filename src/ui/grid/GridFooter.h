#pragma once

#include "ui/grid/GridTypes.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace ui {

class GridModel;
class GridView;

// The footer row under a grid view's columns: the summary items, their sums over the rows the
// view holds in all-rows mode (or the values set from outside in load-on-demand mode), and each
// item's text under its column, following the columns' positions and the horizontal scroll.
class GridFooter : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(GridFooter)
public:
    GridFooter(GridView* view, GridModel* model);

    // Sum of fieldName, or Count of rows (of rows whose fieldName is not null when given) under a
    // view column; format is a number pattern such as "#,##0.00". Returns the item's index.
    int addItem(int column, SummaryKind kind, const QString& fieldName, const QString& format);
    void clearItems();
    int itemCount() const;
    int itemColumn(int item) const;  // -1 out of range
    void setValue(int item, const QVariant& value);  // shown in load-on-demand mode
    QVariant value(int item) const;
    QString text(int item) const;    // formatted; "" when there is no value
    // The rows held changed as a set (filter, mode, load): the sums are taken again when read.
    // A sort alone leaves them standing.
    void invalidate();

    int preferredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Item {
        int column = -1;
        SummaryKind kind = SummaryKind::Sum;
        QString fieldName;
        QString format;
        QVariant external;
    };
    void sum() const;

    GridView* m_view;
    GridModel* m_model;
    std::vector<Item> m_items;
    mutable std::vector<QVariant> m_sums;
    mutable bool m_dirty = true;
};

} // namespace ui
