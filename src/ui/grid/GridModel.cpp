/*
 * Presents the rows of a query, or of a plain row store, as a table model. m_order maps view rows
 * to source rows, and changes in the set of rows end in rebuild(), which binds the columns,
 * applies the order and resets the model; rows fetched on demand are appended instead. Edits go
 * from setData() through writeCell() to the query, whose rowChanged signal brings the repaint.
 * m_fetching is set while the model fetches all rows, so that the signals raised by that fetch do
 * not start a rebuild halfway.
 */
#include "ui/grid/GridModel.h"

#include "db/Format.h"
#include "db/Query.h"
#include "db/RowStore.h"
#include "ui/Guard.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QTimer>

#include <exception>

namespace ui {

namespace {

// Typed text is read by the default locale first and by the C locale only if that fails. The order
// matters: where the comma is the decimal sign and the point groups digits, "1.234" reads as 1234.
// Text that neither accepts throws, while values of other types are simply converted.
double parseNumber(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        double v = QLocale().toDouble(text, &ok);
        if (!ok)
            v = QLocale::c().toDouble(text, &ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("'%1' is not a valid number").arg(text).toStdString());
        return v;
    }
    return value.toDouble();
}

QDateTime parseDateTime(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    // Each pattern must match the whole text, so a time without seconds fails the first and
    // matches the second. A bare date matches the third and gets midnight.
    for (const char* format : {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "dd/MM/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    throw std::runtime_error(QStringLiteral("'%1' is not a valid date").arg(text).toStdString());
}

} // namespace

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

GridModel::~GridModel()
{
    // Cut before the members are destroyed, so no query signal can reach a model that is half
    // gone.
    for (const auto& c : m_connections)
        disconnect(c);
}

void GridModel::setQuery(db::Query* query)
{
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_query = query;
    // The model shows either a query or a plain store, so setting a query drops the store and its
    // formats.
    m_store = nullptr;
    m_formats.clear();
    if (query) {
        m_connections.push_back(connect(query, &db::Query::opened, this, &GridModel::onStructureChanged));
        m_connections.push_back(connect(query, &db::Query::closed, this, &GridModel::onStructureChanged));
        m_connections.push_back(connect(query, &db::Query::rowsFetched, this, &GridModel::onFetched));
        m_connections.push_back(connect(query, &db::Query::rowChanged, this, &GridModel::onRowChanged));
        // An inserted or removed row shifts the numbers of the rows after it, so both take the
        // full rebuild rather than a row update.
        m_connections.push_back(connect(query, &db::Query::rowInserted, this, &GridModel::onStructureChanged));
        m_connections.push_back(connect(query, &db::Query::rowRemoved, this, &GridModel::onStructureChanged));
        m_connections.push_back(connect(query, &db::Query::currentChanged, this, &GridModel::onCurrentChanged));
        // A query destroyed under the view leaves it empty.
        m_connections.push_back(connect(query, &QObject::destroyed, this, &GridModel::onStructureChanged));
    }
    // Also runs for a null query, which leaves the model empty.
    onStructureChanged();
}

db::Query* GridModel::query() const
{
    return m_query.data();
}

void GridModel::setRowStore(const db::RowStore* rows, const QStringList& displayFormats)
{
    // Must come first, since it clears the store and formats set below. The store is kept by
    // pointer and has to stay alive while it is shown.
    setQuery(nullptr);
    m_store = rows;
    m_formats = displayFormats;
    onStructureChanged();
}

const db::RowStore* GridModel::rowStore() const
{
    // An attached query comes before a plain store.
    if (m_query)
        return &m_query->rows();
    return m_store;
}

void GridModel::setColumns(std::vector<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    // Done inside the reset, so that views do not read columns whose fields are still unbound.
    resolveFields();
    forgetStyles();
    endResetModel();
}

void GridModel::setColumn(int index, const Column& column)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return;
    // Compared before the old column is overwritten, and without regard to case, so "Name" and
    // "NAME" count as the same binding.
    const bool rebound = m_columns[index].fieldName.compare(column.fieldName, Qt::CaseInsensitive) != 0;
    m_columns[index] = column;
    // The field index is looked up here; whatever the caller put in the column is replaced.
    m_columns[index].fieldIndex = fieldIndex(column.fieldName);
    forgetStyles();
    emit headerDataChanged(Qt::Horizontal, index, index);
    if (m_rows > 0)
        emit dataChanged(this->index(0, index), this->index(m_rows - 1, index));
    // Only a new binding changes the values; a new caption or alignment needs just the repaint
    // above.
    if (rebound)
        emit valuesChanged();
}

void GridModel::setDataMode(DataMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (mode == DataMode::AllRows && m_query && m_query->isActive() && !m_query->allFetched()) {
        // Keeps onFetched() and onStructureChanged() from rebuilding for each batch; one rebuild
        // follows at the end.
        m_fetching = true;
        try {
            m_query->fetchAll();
        } catch (...) {
            m_fetching = false;
            // The mode stays at all rows after a failed fetch: the model shows the rows it got,
            // and the error goes on to the caller.
            m_order.invalidate();
            rebuild();
            throw;
        }
        m_fetching = false;
    }
    m_order.invalidate();
    rebuild();
}

void GridModel::applyOrder()
{
    // Without all rows at hand there is no order to apply, so the call does nothing in
    // load-on-demand mode.
    if (m_mode == DataMode::AllRows)
        rebuild();
}

int GridModel::fieldIndex(const QString& fieldName) const
{
    if (fieldName.isEmpty())
        return -1;
    // A closed query gives -1 for all names, which leaves the columns unbound until it opens and
    // rebuild() looks them up again.
    if (m_query)
        return m_query->isActive() ? m_query->fieldIndex(fieldName) : -1;
    if (!m_store)
        return -1;
    for (int c = 0; c < m_store->columnCount(); ++c)
        if (m_store->column(c).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void GridModel::resolveFields()
{
    for (Column& c : m_columns)
        c.fieldIndex = fieldIndex(c.fieldName);
}

void GridModel::rebuild()
{
    beginResetModel();
    resolveFields();
    forgetStyles();
    const db::RowStore* store = rowStore();
    if (m_order.store() != store)
        m_order.setStore(store);
    // A plain store is active as soon as it is set; a query must also be open.
    const bool active = store && (!m_query || m_query->isActive());
    if (!active) {
        m_rows = 0;
        m_order.setStore(nullptr);
        m_order.apply();
    } else if (m_mode == DataMode::AllRows) {
        m_order.apply();
        m_rows = m_order.rowCount();
    } else {
        // Rows not fetched cannot be sorted or filtered: the data set's order, whatever is set.
        m_order.applyNone();
        // Comes from the store, as no filter can have removed a row in this mode.
        m_rows = store->rowCount();
    }
    // Focus is a view row number and is dropped only when out of range: with 8 rows left, focus 9
    // becomes -1, while focus 3 stays 3 even if another record now stands there.
    if (m_focused >= m_rows)
        m_focused = -1;
    // onFetched() compares against this to recognise rows already shown. The -1 of an inactive
    // model equals no row count.
    m_builtRows = active ? store->rowCount() : -1;
    endResetModel();
    // Sent after the reset has ended, so receivers read the new rows.
    emit rowsReset();
}

void GridModel::onStructureChanged()
{
    if (m_fetching)
        return;
    if (m_mode == DataMode::AllRows && m_query && m_query->isActive() && !m_query->allFetched()) {
        // All-rows mode holds every row: fetch the rest before showing any.
        m_fetching = true;
        // This runs from a signal, so errors are left to guard() and not thrown on as in
        // setDataMode().
        guard(this, [&] { m_query->fetchAll(); });
        m_fetching = false;
    }
    m_order.invalidate();
    rebuild();
}

void GridModel::onFetched(int firstRow, int lastRow)
{
    Q_UNUSED(firstRow);
    Q_UNUSED(lastRow);
    if (m_fetching)
        return;
    const db::RowStore* store = rowStore();
    if (!store)
        return;
    if (m_mode == DataMode::AllRows) {
        // Rows this model fetched itself, or announced again after open, are held already.
        if (store->rowCount() == m_builtRows)
            return;
        m_order.invalidate();
        rebuild();
        return;
    }
    m_order.invalidate();
    const int count = store->rowCount();
    if (count > m_rows) {
        // New rows are appended, not reset, which lets the view keep its scroll position. With 100
        // rows shown and 150 in the store, rows 100 to 149 are inserted.
        beginInsertRows({}, m_rows, count - 1);
        // The count must change between the begin and end calls, as the view expects the old count
        // before and the new one after.
        m_rows = count;
        endInsertRows();
    } else if (count < m_rows) {
        // Fewer rows than shown cannot be announced as an insertion, so everything is built again.
        rebuild();
        return;
    }
    emit valuesChanged();
}

void GridModel::onRowChanged(int row)
{
    m_order.invalidate();
    forgetStyles();
    // A row hidden by the filter gives -1: there is no cell to repaint, but valuesChanged is still
    // sent below. This method does not sort or filter again, it only marks the order as out of
    // date.
    const int v = viewRow(row);
    if (v >= 0 && !m_columns.empty())
        emit dataChanged(index(v, 0), index(v, columnCount() - 1));
    emit valuesChanged();
}

void GridModel::onCurrentChanged(int row)
{
    // Receivers get a view row, or -1 when the query's current row is not among those shown.
    emit queryRowChanged(viewRow(row));
}

int GridModel::sourceRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= m_rows)
        return -1;
    // If the order holds source rows 4, 0, 2, view row 0 gives 4. With an identity order the
    // numbers are the same and no lookup is needed.
    return m_order.isIdentity() ? viewRow : m_order.sourceRow(viewRow);
}

int GridModel::viewRow(int sourceRow) const
{
    if (sourceRow < 0)
        return -1;
    // An identity order has no table to search, so the range is checked here.
    if (m_order.isIdentity())
        return sourceRow < m_rows ? sourceRow : -1;
    return m_order.viewRow(sourceRow);
}

QVariant GridModel::fieldValue(int viewRow, int storeColumn) const
{
    return sourceValue(sourceRow(viewRow), storeColumn);
}

QString GridModel::fieldText(int viewRow, int storeColumn) const
{
    return sourceText(sourceRow(viewRow), storeColumn);
}

QVariant GridModel::sourceValue(int s, int storeColumn) const
{
    const db::RowStore* store = rowStore();
    // Catches the -1 that sourceRow() gives for a bad view row and the -1 of an unbound column;
    // both read as an invalid value.
    if (!store || s < 0 || storeColumn < 0 || storeColumn >= store->columnCount() || s >= store->rowCount())
        return {};
    return store->value(s, storeColumn);
}

QString GridModel::sourceText(int s, int storeColumn) const
{
    const db::RowStore* store = rowStore();
    if (!store || s < 0 || storeColumn < 0 || storeColumn >= store->columnCount() || s >= store->rowCount())
        return {};
    // A query formats its own text; the formats kept here serve only a plain store.
    if (m_query)
        return m_query->displayText(s, storeColumn);
    if (store->isNull(s, storeColumn))
        return {};
    switch (store->column(storeColumn).type) {
    case db::FieldType::Float:
        // The format list may be shorter than the columns; a missing entry counts as an empty
        // pattern.
        return db::formatFloat(storeColumn < m_formats.size() ? m_formats[storeColumn] : QString(),
                               store->number(s, storeColumn));
    case db::FieldType::DateTime: {
        const QString pattern = storeColumn < m_formats.size() ? m_formats[storeColumn] : QString();
        // The store holds date-times as a number of days, so they are converted before formatting.
        const QDateTime dt = db::fromDays(store->number(s, storeColumn));
        return pattern.isEmpty() ? db::dateTimeToText(dt) : dt.toString(pattern);
    }
    case db::FieldType::Text: {
        const std::string_view b = store->bytes(s, storeColumn);
        // The length is passed because a string_view need not end in a zero byte.
        return QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    }
    case db::FieldType::Blob: return QStringLiteral("(BLOB)");
    }
    return {};
}

QString GridModel::displayFormat(int storeColumn) const
{
    if (m_query)
        return m_query->displayFormat(storeColumn);
    return storeColumn >= 0 && storeColumn < m_formats.size() ? m_formats[storeColumn] : QString();
}

QVariant GridModel::value(int viewRow, int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return {};
    return fieldValue(viewRow, m_columns[column].fieldIndex);
}

QString GridModel::displayText(int viewRow, int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return {};
    return fieldText(viewRow, m_columns[column].fieldIndex);
}

void GridModel::setFocusedRow(int viewRow)
{
    if (viewRow == m_focused)
        return;
    const int old = m_focused;
    // Set before the signals below, because views read the styles again in answer to them and must
    // find the new focus.
    m_focused = viewRow;
    forgetStyles();
    const int last = columnCount() - 1;
    if (last < 0)
        return;
    if (old >= 0 && old < m_rows)
        emit dataChanged(index(old, 0), index(old, last));
    if (viewRow >= 0 && viewRow < m_rows)
        emit dataChanged(index(viewRow, 0), index(viewRow, last));
    // The focus arrow stands in the vertical header, which the cell signals above do not repaint.
    if (m_indicator)
        emit headerDataChanged(Qt::Vertical, 0, std::max(0, m_rows - 1));
}

void GridModel::setSelectionStyle(const CellStyle& style)
{
    m_selection = style;
    forgetStyles();
    if (m_focused >= 0 && m_focused < m_rows && columnCount() > 0)
        emit dataChanged(index(m_focused, 0), index(m_focused, columnCount() - 1));
}

void GridModel::setCellStyler(CellStyler styler)
{
    m_styler = std::move(styler);
    // A new styler gets a fresh start even if the previous one was switched off after throwing.
    m_stylerFailed = false;
    forgetStyles();
    if (m_rows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

void GridModel::setRowIndicator(bool on)
{
    m_indicator = on;
    if (m_rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

CellStyle GridModel::cellStyle(int viewRow, int column) const
{
    // Drawing one cell asks for text colour, background and font in turn; remembering the last
    // cell runs the styler once instead of three times. Anything that affects a style must
    // therefore call forgetStyles().
    if (viewRow == m_cachedRow && column == m_cachedColumn)
        return m_cachedStyle;
    CellStyle style;
    const bool selected = viewRow == m_focused;
    // The selection style goes in first, so the styler receives it and may override it.
    if (selected)
        style = m_selection;
    if (m_styler && !m_stylerFailed) {
        CellInfo info;
        info.viewRow = viewRow;
        info.sourceRow = sourceRow(viewRow);
        info.column = column;
        info.selected = selected;
        try {
            m_styler(info, style);
        } catch (...) {
            // Painting must go on: the failure is reported once, after the paint, and the
            // custom draw stays off until a new one is set.
            m_stylerFailed = true;
            const std::exception_ptr failure = std::current_exception();
            QObject* self = const_cast<GridModel*>(this);
            // Deferred to the event loop, out of the paint. With the model as context, the report
            // is dropped if the model is destroyed first.
            QTimer::singleShot(0, self, [self, failure] { handleException(self, failure); });
        }
    }
    m_cachedRow = viewRow;
    m_cachedColumn = column;
    m_cachedStyle = style;
    return style;
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= columnCount())
        return {};
    const Column& c = m_columns[index.column()];
    // Views call this while painting, so an error in reading a value leaves the cell empty and
    // does not escape into the paint.
    try {
        switch (role) {
        case Qt::DisplayRole:
            if (c.checkBox)
                return {};
            return fieldText(index.row(), c.fieldIndex);
        case Qt::EditRole: return fieldValue(index.row(), c.fieldIndex);
        case Qt::CheckStateRole:
            if (!c.checkBox)
                return {};
            // Compared as display text, so a null or any text other than the checked value shows
            // as unchecked.
            return fieldText(index.row(), c.fieldIndex) == c.checkedValue ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole: {
            if (c.checkBox)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            if (c.alignment)
                return QVariant::fromValue(c.alignment);
            const db::RowStore* store = rowStore();
            // Only Float fields count as numbers; date-times are aligned left like text.
            const bool number = store && c.fieldIndex >= 0 && c.fieldIndex < store->columnCount()
                && store->column(c.fieldIndex).type == db::FieldType::Float;
            return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        case Qt::ForegroundRole: {
            const CellStyle s = cellStyle(index.row(), index.column());
            // An empty answer lets the view use its own colour.
            return s.text.isValid() ? QVariant(s.text) : QVariant();
        }
        case Qt::BackgroundRole: {
            const CellStyle s = cellStyle(index.row(), index.column());
            return s.background.isValid() ? QVariant(s.background) : QVariant();
        }
        case Qt::FontRole: {
            if (!cellStyle(index.row(), index.column()).bold)
                return {};
            QFont bold;
            bold.setBold(true);  // only the weight is set: the view's font supplies the rest
            return bold;
        }
        case SourceRowRole: return sourceRow(index.row());
        default: return {};
        }
    } catch (...) {
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= columnCount())
        return false;
    const Column& c = m_columns[index.column()];
    if (!c.editable)
        return false;
    if (role == Qt::CheckStateRole && c.checkBox) {
        const bool checked = value.toInt() == Qt::Checked;
        return writeCell(index.row(), index.column(), checked ? c.checkedValue : c.uncheckedValue);
    }
    // A check-box column takes only its two values, so free text is refused for it.
    if (role == Qt::EditRole && !c.checkBox)
        return writeCell(index.row(), index.column(), value);
    return false;
}

bool GridModel::writeCell(int viewRow, int column, const QVariant& value)
{
    db::Query* q = m_query.data();
    const Column& c = m_columns[column];
    const int s = sourceRow(viewRow);
    if (!q || !q->isActive() || s < 0 || c.fieldIndex < 0)
        return false;
    bool done = false;
    guard(this, [&] {
        // Record numbers start at 1 and source rows at 0, so source row 4 is record 5. The query
        // moves only when it stands elsewhere.
        if (q->currentRow() != s)
            q->setRecNo(s + 1);
        db::Field field = q->field(c.fieldIndex);
        QVariant typed;
        // Empty or all-blank text leaves the typed value invalid for all field types, so a text of
        // spaces is not stored as spaces.
        const bool empty = !value.isValid() || value.isNull()
            || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
        if (!empty) {
            switch (field.type()) {
            // Conversion comes before edit(), so a text that is not a number throws while the
            // query is not yet in edit state.
            case db::FieldType::Float: typed = parseNumber(value); break;
            case db::FieldType::DateTime: typed = parseDateTime(value); break;
            case db::FieldType::Text: typed = value.toString(); break;
            case db::FieldType::Blob: typed = value.toByteArray(); break;
            }
        }
        q->edit();
        try {
            field.setValue(typed);
            q->post();
        } catch (...) {
            // Cancels only while the query is still in edit state, then passes the error on to
            // guard().
            if (q->state() == db::Query::State::Edit)
                q->cancel();
            throw;
        }
        // Reached only after a successful post, so any exception makes the method return false.
        done = true;
    });
    return done;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole && m_indicator)
            return section == m_focused ? QStringLiteral("\u25B6") : QString();
        return {};
    }
    if (section < 0 || section >= columnCount())
        return {};
    const Column& c = m_columns[section];
    if (role == Qt::DisplayRole)
        return c.caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.headerAlignment);
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column& c = m_columns[index.column()];
    // Writing needs a query and a bound field, so cells of a plain store are read-only. The two
    // flags exclude each other: a check-box cell is toggled and does not open an editor.
    if (c.editable && m_query && c.fieldIndex >= 0)
        f |= c.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool GridModel::canFetchMore(const QModelIndex& parent) const
{
    // All-rows mode fetches everything on its own, and a plain store has nothing more to give.
    if (parent.isValid() || m_mode != DataMode::LoadOnDemand || !m_query)
        return false;
    return m_query->isActive() && !m_query->allFetched();
}

void GridModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Nothing is inserted here: the new rows arrive through the query's rowsFetched signal in
    // onFetched().
    guard(this, [&] { m_query->fetchMore(); });
}

} // namespace ui
