#pragma once

#include "ui/grid/GridTypes.h"

#include <QObject>
#include <QString>
#include <Qt>

namespace ui {

class GridView;

// One column of a grid view, created by GridView::addColumn and owned by the view. Its
// objectName is the column's name; caption is a property, so a translation table can bind it.
// It keeps its own settings and says when they change; the view follows.
class GridColumn : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(GridColumn)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    // Only GridView::addColumn makes the columns its view shows.
    GridColumn(GridView* view, const QString& fieldName, const QString& caption, int width);
    ~GridColumn() override;

    GridView* view() const { return m_view; }
    int index() const;                         // position in the view, 0-based

    QString caption() const { return m_caption; }   // header text
    void setCaption(const QString& caption);
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& fieldName);    // binding, any case; "" unbound
    int fieldIndex() const;                    // store column of the field, -1 unbound or unknown

    int width() const;                         // pixels
    void setWidth(int width);
    int minWidth() const { return m_minWidth; }
    void setMinWidth(int width);

    // A hidden column is still a column: its values stay readable.
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    // An editable cell posts a typed value to the query (edit, set, post).
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    Qt::Alignment headerAlignment() const { return m_headerAlignment; }
    void setHeaderAlignment(Qt::Alignment alignment);
    // Cell alignment; an empty value aligns numbers right and the rest left.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The header offers the value filter drop-down (in all-rows mode only).
    bool filtering() const { return m_filtering; }
    void setFiltering(bool on);
    // A header click sorts by the column (in all-rows mode only).
    bool sorting() const { return m_sorting; }
    void setSorting(bool on);
    // Sort state shown in the header; setting it sorts in all-rows mode.
    SortOrder sortOrder() const;
    void setSortOrder(SortOrder order);

    // A check-box column: checked when the cell's text equals checkedValue; a click toggles the
    // field between the two values through the query (edit, set, post) when editable.
    bool isCheckBox() const { return m_checkBox; }
    void setCheckBox(const QString& checkedValue = QStringLiteral("1"),
                     const QString& uncheckedValue = QStringLiteral("0"));
    QString checkedValue() const { return m_checked; }
    QString uncheckedValue() const { return m_unchecked; }

signals:
    // A setting the cells or the header show changed (not the width).
    void changed();
    void widthChanged();

private:
    GridView* m_view;
    QString m_caption;
    QString m_fieldName;
    int m_width = 64;
    int m_minWidth = 0;
    bool m_visible = true;
    bool m_editable = false;
    Qt::Alignment m_headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment m_alignment;
    bool m_filtering = true;
    bool m_sorting = true;
    bool m_checkBox = false;
    QString m_checked = QStringLiteral("1");
    QString m_unchecked = QStringLiteral("0");
};

} // namespace ui
