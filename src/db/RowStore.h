#pragma once

#include "db/Value.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace db {

// Rows of a result stored column by column: numbers and date-times as 8-byte doubles (dates as
// day counts), texts and blobs as byte ranges in one arena per column and chunk of rows (a 32-bit
// end offset per cell), nulls in a bit per cell. No QVariant per cell; the grid view sorts and
// filters over these columns directly. Memory held stays within a quarter over the payload for
// rows like the ledger's (payloadBytes/heldBytes).
class RowStore {
public:
    struct ColumnInfo {
        QString name;
        FieldType type = FieldType::Text;
    };

    explicit RowStore(std::vector<ColumnInfo> columns = {});
    ~RowStore();
    RowStore(RowStore&&) noexcept;
    RowStore& operator=(RowStore&&) noexcept;

    int rowCount() const;
    int columnCount() const;
    const ColumnInfo& column(int col) const;

    bool isNull(int row, int col) const;
    // Float and DateTime columns (a date as its day count); 0 for null.
    double number(int row, int col) const;
    // Text and Blob columns: the stored bytes (UTF-8 for text); empty for null.
    std::string_view bytes(int row, int col) const;
    // Any column as a variant (QString, double, QDateTime, QByteArray or null).
    QVariant value(int row, int col) const;

    // Bulk readers of rows [first, first + count) of one column, in row order: one call where the
    // accessors above take one per cell. Throw std::out_of_range for a column or rows not held.
    // Numbers as number() gives them (0 in a column that is not Float or DateTime).
    void readNumbers(int col, int first, int count, double* values) const;
    // Byte ranges as bytes() gives them (empty for null), valid until the store changes.
    void readBytes(int col, int first, int count, std::string_view* ranges) const;
    // The numbers of a Float or DateTime column in place, without a copy: points at row's and sets
    // length to how many rows from it (1 to max) lie side by side in storage; null (length 0) for
    // another column or max 0. Valid until the store changes.
    const double* numbersAt(int col, int row, int max, int& length) const;
    // 1 for a null cell, 0 otherwise.
    void readNulls(int col, int first, int count, std::uint8_t* nulls) const;

    // Appending while fetching: one call per cell, in column order; null when data is nullptr.
    // Text cells get the server's text form; Float and DateTime are parsed from it.
    void beginRow();
    void appendCell(const char* data, int length);
    void endRow();
    // Texts and blobs of one column within one block of rows stay under 4 GiB, what the 32-bit
    // end offsets address: appendCell throws DatabaseError past it and takes back the row being
    // appended. A lower ceiling lets a test reach the refusal without 4 GiB of text.
    void setChunkByteLimit(std::uint64_t bytes);
    // Dates that the server writes as day/month or month/day (SQL style): month first when on.
    void setMonthBeforeDay(bool on);

    // Edits of the local copy (cached updates).
    void setValue(int row, int col, const QVariant& value);
    void insertRow(int row);  // a row of nulls at position row
    void removeRow(int row);
    void clear();

    // Bytes held for the payload and for the bookkeeping, for the memory benchmark.
    std::size_t payloadBytes() const;
    std::size_t heldBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db
