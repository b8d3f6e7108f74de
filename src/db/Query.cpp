/*
 * Runs SQL text against a database looked up by alias and presents the rows as a data set with a
 * current row. Opening hands a lone SELECT to the fetcher, which delivers rows in batches, while
 * other text runs whole and its last result is taken over. Forward moves and searches work on the
 * row store and ask for more rows once they run past those held. Field objects reach the same
 * implementation object, so they share its edit buffer and current row. New statement lines or a
 * different alias close the data set first.
 */
#include "db/Query.h"

#include "db/Format.h"
#include "db/QueryPrivate.h"
#include "db/Value.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

// Query is a facade: binding lives in QueryBinding, fetching in QueryFetcher and cached updates
// in PendingUpdates; what stays here is the data set itself (fields, navigation, search).
namespace db {

namespace {

// Rows per FETCH while searching: the search stops soon after a match.
constexpr int kSearchFetchRows = 10000;
// The batch of a cursor fetched with progress.
constexpr int kProgressBatch = 20000;
constexpr int kAllRows = QueryFetcher::kAllRows;

} // namespace

QVariant Field::value() const
{
    return m_query->d->cell(m_index);
}

void Field::setValue(const QVariant& value)
{
    Query::Impl& q = *m_query->d;
    if (!q.editing())
        throw DatabaseError("Dataset not in edit or insert mode");
    // The value goes into the edit buffer, not the row store. Normalizing to the field's type
    // comes first, so if that throws, the buffer keeps its old value.
    q.buffer.at(std::size_t(m_index)) = binding::normalize(type(), value, name());
}

QVariant Field::oldValue() const
{
    return m_query->d->oldValue(m_index);
}

void Query::setComputedValues(int col, int firstRow, const double* values, int count)
{
    // Checked before the first write, so a rejected call changes nothing. With 10 rows held,
    // firstRow 8 and count 2 pass (8 + 2 = 10), while count 3 throws.
    if (col < 0 || col >= d->store.columnCount() || firstRow < 0 || firstRow + count > d->store.rowCount())
        throw std::out_of_range("Query::setComputedValues: rows or column not held");
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        // Written straight to the store, past the edit buffer and the pending changes, which is
        // why applying updates never sees these values.
        d->store.setValue(firstRow + i, col, std::isnan(v) ? QVariant() : QVariant(v));
    }
}

QVariant Query::storedValue(int row, int col) const
{
    if (row < 0 || col < 0 || row >= d->store.rowCount() || col >= d->store.columnCount())
        return QVariant();
    // A changed row may already hold the new value in the store, so its original is taken from the
    // pending entry. An inserted row has no original and gives null.
    if (const Pending* p = d->pending.forRow(row))
        return p->kind == Pending::Kind::Insert ? QVariant() : p->original[std::size_t(col)];
    return d->store.value(row, col);
}

Query::Query(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this))
{
}

Query::~Query()
{
    // Has to run while the implementation object still exists: it closes the cursor and detaches
    // from the database, which would otherwise keep a pointer to a destroyed query.
    close();
}

QString Query::databaseName() const
{
    return d->databaseName;
}

void Query::setDatabaseName(const QString& alias)
{
    // An alias that differs only in case names the same database, so the data set stays open.
    if (alias.compare(d->databaseName, Qt::CaseInsensitive) != 0)
        close();
    d->databaseName = alias;
}

Database* Query::database() const
{
    // An open data set answers with the database it was opened on; otherwise the alias is looked
    // up on each call.
    if (d->db)
        return d->db;
    return Database::findByAlias(d->databaseName);
}

const QStringList& Query::sql() const
{
    return d->sql;
}

void Query::setSql(const QStringList& lines)
{
    close();
    d->sql = lines;
    // The translation that execSql() keeps belongs to the old text and must go with it.
    d->translation.reset();
    const QByteArray text = sqlText().toUtf8();
    d->params.rebuild(oracle::bindNames(std::string_view(text.constData(), std::size_t(text.size()))));
}

QString Query::sqlText() const
{
    return d->sql.join(u'\n');
}

Params& Query::params()
{
    return d->params;
}

Param& Query::paramByName(const QString& name)
{
    return d->params.byName(name);
}

void Query::open()
{
    // Opening an open query does nothing; to run the statement again with new parameter values,
    // close it first.
    if (d->active)
        return;
    Database& db = d->resolve();
    PGconn* conn = db.connection();
    db.closePendingCursors();
    const oracle::Translation t = binding::translateLines(sqlText());
    d->resetOpenState();
    d->local = false;
    const binding::Binder bind = binding::paramBinder(d->params);
    // Only a single SELECT can be read in batches. A block of two statements, even if both are
    // SELECTs, takes the other branch and runs to its end before any row is available.
    const bool oneSelect = t.isSelect && t.statements.size() == 1 && !t.statements[0].isCommit;
    if (oneSelect) {
        d->db = &db;
        try {
            d->fetcher.open(db, t.statements[0], bind);
        } catch (...) {
            // Undoes the early assignment above, so a failed open leaves the query without a
            // database and without half-read columns or rows.
            d->db = nullptr;
            d->resetOpenState();
            throw;
        }
    } else {
        pg::Result r = binding::runTranslation(conn, t, bind, nullptr);
        // This check comes after the statements have run, so text that returns no rows has already
        // been executed when the error is thrown.
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            throw DatabaseError("The statement returned no rows to open");
        d->fetcher.takeResult(r.get(), conn);
    }
    d->db = &db;
    db.attach(this);
    d->becomeActive();
}

void Query::openLocal(const std::vector<RowStore::ColumnInfo>& columns)
{
    close();
    d->resetOpenState();
    d->local = true;
    d->setColumns(columns);
    d->becomeActive();
}

void Query::execSql()
{
    Database& db = d->resolve();
    PGconn* conn = db.connection();
    db.closePendingCursors();
    // Translated once and kept until setSql(), so repeated runs only bind the current parameter
    // values again.
    if (!d->translation)
        d->translation = binding::translateLines(sqlText());
    binding::runTranslation(conn, *d->translation, binding::paramBinder(d->params), nullptr);
}

void Query::close()
{
    if (!d->active)
        return;
    // The cursor is closed while the database pointer is still set. The closed signal comes last,
    // so its receivers already see an inactive query, and the early return above keeps a second
    // close() silent.
    d->fetcher.closeCursor(d->db);
    if (d->db)
        d->db->detach(this);
    d->db = nullptr;
    d->active = false;
    d->local = false;
    d->resetOpenState();
    emit closed();
}

bool Query::isActive() const
{
    return d->active;
}

Query::State Query::state() const
{
    return d->state;
}

int Query::fieldCount() const
{
    return d->active ? d->store.columnCount() : 0;
}

Field Query::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DatabaseError("Field index " + std::to_string(index) + " out of range");
    return Field(this, index);
}

Field Query::fieldByName(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DatabaseError("Field '" + name.toStdString() + "' not found");
    return Field(this, index);
}

bool Query::hasField(const QString& name) const
{
    return fieldIndex(name) >= 0;
}

int Query::fieldIndex(const QString& name) const
{
    return d->names.value(name.toUpper(), -1);
}

QStringList Query::fieldNames() const
{
    QStringList list;
    for (int i = 0; i < fieldCount(); ++i)
        list << d->store.column(i).name;
    return list;
}

void Query::first()
{
    d->checkBrowseMode();
    d->setCurrent(d->store.rowCount() > 0 ? 0 : -1);
    d->bof = true;
    // An empty data set is at both ends at once, with no current row (-1).
    d->eof = d->store.rowCount() == 0;
    d->scrolled();
}

void Query::next()
{
    d->checkBrowseMode();
    // Fetches only when the step would leave the rows held: with 100 rows and current at 99, 99 +
    // 1 >= 100 asks for another batch.
    if (d->current + 1 >= d->store.rowCount())
        d->fetch(d->fetcher.batchSize);
    if (d->current + 1 < d->store.rowCount()) {
        d->bof = false;
        d->eof = false;
        d->setCurrent(d->current + 1);
        d->scrolled();
    } else {
        // The current row stays on the last one and only the flag changes, so a loop that tests
        // eof() and then calls next() handles the last row exactly once.
        d->eof = true;
    }
}

void Query::prior()
{
    d->checkBrowseMode();
    if (d->current > 0) {
        d->bof = false;
        d->eof = false;
        d->setCurrent(d->current - 1);
        d->scrolled();
    } else {
        d->bof = true;
    }
}

void Query::last()
{
    d->checkBrowseMode();
    fetchAll();
    // With no rows this gives -1, the same "no current row" that first() sets.
    d->setCurrent(d->store.rowCount() - 1);
    d->eof = true;
    d->bof = d->store.rowCount() == 0;
    d->scrolled();
}

bool Query::eof() const
{
    // An inactive query reports both ends, so navigation loops stop at once.
    return !d->active || d->eof;
}

bool Query::bof() const
{
    return !d->active || d->bof;
}

bool Query::isEmpty() const
{
    return d->rowCount() == 0;
}

int Query::recNo() const
{
    return d->active ? d->current + 1 : 0;
}

void Query::setRecNo(int recNo)
{
    d->checkBrowseMode();
    // Asks for at least the missing rows: with 200 held, a batch size of 500 and record 1000
    // wanted, it requests max(500, 800) = 800. A fetch that adds nothing ends the loop.
    while (recNo > d->store.rowCount() && d->fetch(std::max(d->fetcher.batchSize, recNo - d->store.rowCount())) > 0) {
    }
    // Out-of-range numbers land on the nearest row: 0 goes to the first, one past the end to the
    // last. The inner max keeps the upper bound at 1 or more, since clamp needs bounds in order
    // even when no rows are held.
    const int row = std::clamp(recNo, 1, std::max(d->store.rowCount(), 1)) - 1;
    if (d->store.rowCount() == 0)
        return;
    d->bof = false;
    d->eof = false;
    d->setCurrent(row);
    d->scrolled();
}

int Query::recordCount() const
{
    return d->rowCount();
}

bool Query::locate(const QString& fieldName, const QVariant& value)
{
    d->checkBrowseMode();
    const int col = fieldIndex(fieldName);
    if (col < 0)
        throw DatabaseError("Field '" + fieldName.toStdString() + "' not found");
    const Impl::Target target = d->target(col, value);
    // Declared outside the loop so that the search goes on at the first new row after a fetch
    // instead of rescanning. It starts from the top, not from the current row, and a failed search
    // leaves the current row where it was.
    int row = 0;
    for (;;) {
        for (; row < d->store.rowCount(); ++row) {
            if (d->matches(row, col, target)) {
                d->bof = false;
                d->eof = false;
                d->setCurrent(row);
                d->scrolled();
                return true;
            }
        }
        if (d->fetch(std::max(d->fetcher.batchSize, kSearchFetchRows)) == 0)
            return false;
    }
}

bool Query::allFetched() const
{
    return d->fetcher.allFetched();
}

bool Query::readAgain() const
{
    return d->fetcher.readAgain;
}

void Query::setReadAgain(bool on)
{
    d->fetcher.readAgain = on;
}

QString Query::readKey() const
{
    return d->fetcher.readKey;
}

void Query::setReadKey(const QString& column)
{
    d->fetcher.readKey = column;
}

void Query::setReadOrder(const QString& column, bool descending)
{
    d->fetcher.orderColumn = column;
    d->fetcher.orderDescending = descending;
}

QString Query::readOrderColumn() const
{
    return d->fetcher.orderColumn;
}

QString Query::readContext() const
{
    return QString::fromStdString(d->fetcher.context());
}

void Query::setReadContext(const QString& context)
{
    d->fetcher.pinnedContext = context.toStdString();
}

int Query::fetchMore()
{
    return d->fetch(d->fetcher.batchSize);
}

void Query::fetchAll()
{
    d->fetch(kAllRows);
}

bool Query::fetchAll(const std::function<bool(qint64)>& progress)
{
    if (!d->active || d->fetcher.allFetched())
        return true;
    try {
        // Here progress is called from inside the fetch, and cancelling arrives as the Cancelled
        // exception caught below.
        if (d->fetcher.parked()) {
            // one pass over the rest, reporting as the rows stream in
            d->fetch(kAllRows, &progress);
            return true;
        }
        // a held cursor: batches, reporting between them
        while (!d->fetcher.allFetched()) {
            // Asked before each batch, so the first call reports the rows held already, and a
            // refusal keeps the batches fetched so far.
            if (progress && !progress(d->store.rowCount()))
                return false;
            // A batch that adds no rows ends the loop, which could otherwise spin while the
            // fetcher does not yet report the end.
            if (d->fetch(std::max(d->fetcher.batchSize, kProgressBatch)) == 0)
                break;
        }
    } catch (const QueryFetcher::Cancelled&) {
        return false;
    }
    return true;
}

int Query::batchSize() const
{
    return d->fetcher.batchSize;
}

void Query::setBatchSize(int rows)
{
    // Zero or a negative size becomes 1, so next() always requests at least one row.
    d->fetcher.batchSize = std::max(rows, 1);
}

qint64 Query::rowsTransferred() const
{
    return d->fetcher.transferred();
}

const RowStore& Query::rows() const
{
    return d->store;
}

int Query::currentRow() const
{
    return d->active ? d->current : -1;
}

QString Query::displayText(int row, int col) const
{
    // Row and column are not checked here, unlike in storedValue(), so callers must pass a cell
    // that is held.
    if (d->store.isNull(row, col))
        return {};
    switch (d->store.column(col).type) {
    case FieldType::Float:
        return formatFloat(d->formats[std::size_t(col)], d->store.number(row, col));
    case FieldType::DateTime: {
        const QString& pattern = d->formats[std::size_t(col)];
        // Dates are held as a number of days and converted only for display; without a pattern the
        // default date text is used.
        const QDateTime dt = fromDays(d->store.number(row, col));
        return pattern.isEmpty() ? dateTimeToText(dt) : dt.toString(pattern);
    }
    case FieldType::Text: {
        const std::string_view b = d->store.bytes(row, col);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    }
    return {};
}

QString Query::displayFormat(int col) const
{
    if (col < 0 || std::size_t(col) >= d->formats.size())
        return {};
    return d->formats[std::size_t(col)];
}

void Query::setDisplayFormat(int col, const QString& pattern)
{
    if (col < 0 || std::size_t(col) >= d->formats.size())
        throw DatabaseError("Field index " + std::to_string(col) + " out of range");
    d->formats[std::size_t(col)] = pattern;
}

} // namespace db
