#pragma once

#include "db/Field.h"
#include "db/Param.h"
#include "db/RowStore.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace db {

class Database;

// Update statements of a query with cached updates (insert, modify, delete). Binds name fields
// of the row; a bind prefixed OLD_ takes the field's value before the change.
struct UpdateSql {
    QStringList insertSql;
    QStringList modifySql;
    QStringList deleteSql;
};

// A statement over a named database, held as a list of lines, with named parameters.
// SELECTs open as a server-side cursor and fetch in batches: opening transfers only the first
// batch; moving past the fetched rows fetches more; last() fetches everything.
class Query : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(Query)
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    // Alias of the database (any case, "Data_Base"); resolved when the query runs.
    QString databaseName() const;
    void setDatabaseName(const QString& alias);
    Database* database() const;

    // Statement lines. Setting them closes the query and rebuilds the parameter list, keeping
    // the values of parameters whose names stay.
    const QStringList& sql() const;
    void setSql(const QStringList& lines);
    QString sqlText() const;  // lines joined with "\n"

    Params& params();
    Param& paramByName(const QString& name);

    // Opens a statement that returns rows. Throws DatabaseError.
    void open();
    // Opens an in-memory data set with these columns and no rows, without a database (a buffer
    // that takes inserts, edits and deletes; applyUpdates is not for it).
    void openLocal(const std::vector<RowStore::ColumnInfo>& columns);
    // Runs a statement or block that returns no rows. Throws DatabaseError.
    void execSql();
    void close();
    bool isActive() const;
    State state() const;

    int fieldCount() const;
    Field field(int index);
    Field fieldByName(const QString& name);  // any case; throws when missing
    bool hasField(const QString& name) const;
    int fieldIndex(const QString& name) const;  // -1 when missing
    QStringList fieldNames() const;

    // Navigation over the rows fetched so far (fetching more when needed).
    void first();
    void next();
    void prior();
    void last();               // fetches every row
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recNo() const;         // 1-based current row, 0 when empty
    void setRecNo(int recNo);  // 1-based
    int recordCount() const;   // rows fetched so far
    bool locate(const QString& fieldName, const QVariant& value);

    // Lazy fetch.
    bool allFetched() const;
    int fetchMore();           // next batch; returns the number of rows added
    void fetchAll();
    // The same, telling progress the rows held as they arrive (about every thousand rows); false
    // from progress cancels: the rows of the unfinished part are dropped, nothing stays open on
    // the server, and the call returns false. A statement read again streams the rest in one pass
    // (looping fetchMore() would run it again for every batch).
    bool fetchAll(const std::function<bool(qint64 rowsHeld)>& progress);
    int batchSize() const;
    void setBatchSize(int rows);
    // Rows that crossed to the client since open (for tests of the lazy fetch).
    qint64 rowsTransferred() const;
    // For a SELECT whose order is total (ORDER BY a unique key): open() reads the first batch
    // from a cursor in a short transaction of its own and closes it, so the server computes that
    // batch and no more, and neither a cursor nor a transaction stays open between fetches (a
    // WITH HOLD cursor would compute every row at open, and again hold a copy of them). Every
    // later fetch runs the statement again in a short transaction, skips the rows held and
    // streams the next ones (the rest in one pass for last()/fetchAll()); the data set fails
    // with a clear error when the rows held no longer lead the result. Off by default.
    bool readAgain() const;
    void setReadAgain(bool on);
    // With a key column (unique, and the statement's ascending order), a statement read again
    // continues after the last key held instead of skipping the rows held, so every batch costs
    // the same at any position. Each run also tells the ERP database which prepared result the
    // data set opened on and the key it continues from (the settings talvo.cursor_carga and
    // talvo.cursor_chave, for that run only), as an open Oracle cursor keeps its own place and
    // moment: a later preparation in the same session does not change what this data set reads.
    QString readKey() const;
    void setReadKey(const QString& column);
    // The statement's order when it is not the key alone: this column (ascending or descending,
    // nulls as PostgreSQL orders them), then the key. Later batches continue after the last
    // (value, key) held. Empty: the key alone.
    void setReadOrder(const QString& column, bool descending);
    QString readOrderColumn() const;
    // The prepared result (talvo.cursor_carga) the data set opened on; with a pinned one, later
    // opens read that one instead of the session's latest (empty: the session's latest).
    QString readContext() const;
    void setReadContext(const QString& context);

    // Column storage of the fetched rows, for views.
    const RowStore& rows() const;
    int currentRow() const;    // 0-based, -1 when none
    // A cell as the database gave it, before any local change (null for a row added locally or
    // out of range).
    QVariant storedValue(int row, int col) const;
    // Display text of a cell with its field's display format.
    QString displayText(int row, int col) const;
    QString displayFormat(int col) const;
    // Fills cells of a column the statement leaves empty with values the module computes (a
    // running balance): held as if read, so views sort, filter and export them, but never a
    // pending change and never written back. NaN stores a null. Views are not told.
    void setComputedValues(int col, int firstRow, const double* values, int count);
    void setDisplayFormat(int col, const QString& pattern);

    // Cached updates: edits change the local copy; applyUpdates runs the update statements.
    bool cachedUpdates() const;
    void setCachedUpdates(bool on);
    void setUpdateSql(const UpdateSql& statements);
    void insert();     // new row at the current position (before the current row); afterInsert runs
    void append();     // new row at the end
    void edit();
    void post();       // beforePost, then keeps the change locally; afterPost
    void cancel();
    void deleteRecord();
    bool updatesPending() const;
    void applyUpdates();   // runs the update statements of every pending change
    void cancelUpdates();  // drops every pending change

    // Data-set events, run on the calling path: a failure there propagates to the caller.
    std::function<void(Query&)> afterOpen;
    std::function<void(Query&)> afterScroll;
    std::function<void(Query&)> afterInsert;
    std::function<void(Query&)> beforePost;
    std::function<void(Query&)> afterPost;
    std::function<void(Query&)> afterDelete;

signals:
    // For views; never throws.
    void opened();
    void closed();
    void rowsFetched(int firstRow, int lastRow);
    void currentChanged(int row);
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);

private:
    friend class Field;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db
