#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace ui {

// Paints grid cells: the model's colours over a full background (the view's own selection
// highlight is never drawn), grid lines, and check boxes centred in check-box columns, toggled
// by a click anywhere in the cell or by Space.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY(GridDelegate)
public:
    explicit GridDelegate(QObject* parent = nullptr);

    void setGridLineColor(const QColor& color) { m_gridColor = color; }
    QColor gridLineColor() const { return m_gridColor; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QColor m_gridColor = QColor(192, 192, 192);
};

} // namespace ui
