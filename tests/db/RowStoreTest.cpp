/*
 * Feeds a RowStore cell by cell with the text forms of numbers, dates, texts and blobs, and checks
 * what comes back. Rows go in as beginRow, one appendCell per value in column order, then endRow;
 * number, bytes, value and isNull read them by row and column. Later tests edit, insert and remove
 * rows, which shifts row indexes, and hold the bulk readers to the per-cell ones. The last two
 * cover refusals: ranges outside the rows held and a text over the byte limit.
 */
#include "db/RowStore.h"

#include "db/DatabaseError.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using db::FieldType;
using db::RowStore;

namespace {

// Null and empty differ here by the pointer alone: both have length 0, but nullptr makes a null
// cell and "" an empty one. The length comes from strlen, so a value with a zero byte has to be
// written escaped, as in \x00ff.
void appendText(RowStore& s, const char* text)
{
    s.appendCell(text, text ? int(std::strlen(text)) : 0);
}

} // namespace

// The 41 columns of the ledger row (25 numbers, 4 dates, 12 texts) with texts of typical length.
TEST(RowStore, MemoryHeldPerRowStaysWithinAQuarterOverThePayload)
{
    // N is a number, D a date and any other letter a text. The twelve T letters must match the
    // twelve entries of texts, or the index runs past the array. The first T is column 4, which is
    // why that column reads "E" below.
    const char* kinds = "NDNNTNNNNNNTTTTTNNTDTTNTTNTDDNNNNNNNNNNNN";
    ASSERT_EQ(std::strlen(kinds), 41u);
    std::vector<RowStore::ColumnInfo> columns;
    for (int i = 0; i < 41; ++i)
        columns.push_back({QStringLiteral("C%1").arg(i), kinds[i] == 'N' ? FieldType::Float
                                                          : kinds[i] == 'D' ? FieldType::DateTime
                                                                            : FieldType::Text});
    const char* texts[] = {"E", "KG", "KG", "PICANHA BOVINA RESFRIADA PECA", "NF", "000123456", "TRANSFERENCIA ENTRE ALMOX",
                           "ERP_GERENTE", "ESTACAO-07", "CAMARA FRIA 01", nullptr, "PICANHA BOVINA RESFRIADA"};
    RowStore store(columns);
    const int rows = 100000;
    char number[32];
    for (int r = 0; r < rows; ++r) {
        store.beginRow();
        int text = 0;
        for (int c = 0; c < 41; ++c) {
            if (kinds[c] == 'N') {
                // The fraction is padded to five digits: row 2, column 3 gives 2 * 7 + 3 and 2, so
                // "17.00002". The remainder by 99999 is at most 99998 and never needs a sixth
                // digit.
                const int n = std::snprintf(number, sizeof number, "%d.%05d", r * 7 + c, r % 99999);
                store.appendCell(number, n);
            } else if (kinds[c] == 'D') {
                appendText(store, "2024-03-05 14:30:15");
            } else {
                appendText(store, r % 3 == 0 && text == 10 ? "AJUSTE DE INVENTARIO MENSAL" : texts[text]);
                ++text;
            }
        }
        store.endRow();
    }
    ASSERT_EQ(store.rowCount(), rows);
    const double ratio = double(store.heldBytes()) / double(store.payloadBytes());
    std::printf("RowStore: %zu bytes held for %zu bytes of payload (%.3fx)\n", store.heldBytes(), store.payloadBytes(), ratio);
    EXPECT_LE(ratio, 1.25);
    EXPECT_EQ(store.bytes(rows - 1, 4), "E");
    // Row 99998 was written as 699986.99998. % and / bind alike from left to right, so the
    // remainder is taken first and then divided by 100000.
    EXPECT_DOUBLE_EQ(store.number(rows - 2, 0), (rows - 2) * 7 + (rows - 2) % 99999 / 100000.0);
}

TEST(RowStore, ParsesTheServersTextForms)
{
    RowStore s({{"N", FieldType::Float}, {"D", FieldType::DateTime}, {"T", FieldType::Text}, {"B", FieldType::Blob}});
    struct Row {
        const char* number;
        const char* date;
        const char* text;
        const char* blob;
    };
    const Row input[] = {
        {"1234.50000", "2024-03-05", "abc", "\\x00ff41"},
        {"-0.125", "2024-03-05 06:00:00", "", "\\x"},
        {nullptr, nullptr, nullptr, nullptr},
        {"NaN", "1899-12-30 12:00:00.5", "ç", "a\\\\b\\001"},
        {"1e3", "2024-03-05 18:00:00+05:30", "x", "\\x41"},
        {"Infinity", "0044-03-15 00:00:00 BC", "y", "\\x42"},
        {"3", "05/03/2024 18:00:00", "z", "\\x43"},  // SQL style, day first
        {"4", "infinity", "w", "\\x44"},
    };
    for (const Row& r : input) {
        s.beginRow();
        appendText(s, r.number);
        appendText(s, r.date);
        appendText(s, r.text);
        appendText(s, r.blob);
        s.endRow();
    }
    EXPECT_DOUBLE_EQ(s.number(0, 0), 1234.5);
    EXPECT_DOUBLE_EQ(s.number(1, 0), -0.125);
    EXPECT_TRUE(std::isnan(s.number(3, 0)));
    EXPECT_DOUBLE_EQ(s.number(4, 0), 1000);
    EXPECT_TRUE(std::isinf(s.number(5, 0)));

    // Dates read as days since 1899-12-30 with the time as a fraction: 2024-03-05 is day 45356,
    // and 06:00 adds 6 / 24 = 0.25. Row 3 lies on day 0 itself, so noon and half a second give 0.5
    // + 0.5 / 86400.
    EXPECT_DOUBLE_EQ(s.number(0, 1), 45356);
    EXPECT_DOUBLE_EQ(s.number(1, 1), 45356.25);
    EXPECT_NEAR(s.number(3, 1), 0.5 + 0.5 / 86400, 1e-12);
    EXPECT_DOUBLE_EQ(s.number(4, 1), 45356.75) << "a zone is ignored: the wall clock counts";
    EXPECT_EQ(s.value(5, 1).toDateTime().date(), QDate(-44, 3, 15));
    EXPECT_DOUBLE_EQ(s.number(6, 1), 45356.75);
    EXPECT_TRUE(std::isinf(s.number(7, 1)));

    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(s.isNull(2, c));
    EXPECT_FALSE(s.isNull(1, 2)) << "an empty text is not null";
    EXPECT_EQ(s.bytes(1, 2), "");
    EXPECT_EQ(s.value(3, 2).toString(), QString::fromUtf8("ç"));
    // The length 3 is given because the first byte is zero and would end a C string. The literal
    // is split before A, since A is a hex digit and would be read as part of the escape.
    EXPECT_EQ(s.bytes(0, 3), std::string_view("\x00\xff" "A", 3));
    EXPECT_EQ(s.bytes(1, 3), "");
    // The stored text is a\\b\001: the doubled backslash stands for one and the three octal digits
    // for one byte, which leaves four bytes.
    EXPECT_EQ(s.bytes(3, 3), std::string_view("a\\b\x01", 4)) << "escape format";
    EXPECT_EQ(s.value(0, 3).toByteArray(), QByteArray("\x00\xff" "A", 3));
    EXPECT_FALSE(s.value(2, 0).isValid());

    // The SQL style with the month first, as "SQL, MDY" writes it.
    RowStore mdy({{"D", FieldType::DateTime}});
    // With the month first 03/05/2024 is 5 March, day 45356. Read day first, as the store above
    // does, it would be 3 May, day 45415.
    mdy.setMonthBeforeDay(true);
    mdy.beginRow();
    appendText(mdy, "03/05/2024");
    mdy.endRow();
    EXPECT_DOUBLE_EQ(mdy.number(0, 0), 45356);
}

TEST(RowStore, NumbersReadExactlyAsTheGeneralParserReadsThem)
{
    // Several of these defeat a shortcut through integers: 9007199254740993 is 2^53 + 1 and has no
    // exact double, 12345678901234567890 exceeds a signed 64-bit integer and
    // 99999999999999999999.5 an unsigned one.
    const char* texts[] = {"0", "-0", "0.1", "1234.50000", "-0.00001", "123456789.123456", "0.30000000000000004",
                           "9007199254740993", "12345678901234567890", "99999999999999999999.5", "1e-7", "0.0000000000000000000000001",
                           "3.141592653589793238462643383279"};
    RowStore s({{"N", FieldType::Float}});
    for (const char* t : texts) {
        s.beginRow();
        appendText(s, t);
        s.endRow();
    }
    for (int i = 0; i < s.rowCount(); ++i) {
        double expected = 0;
        std::from_chars(texts[i], texts[i] + std::strlen(texts[i]), expected);
        // Compared for equality, not within a tolerance, so an error in the last bit fails. -0 and
        // 0 compare equal, which is why the sign bit has a check of its own.
        EXPECT_EQ(s.number(i, 0), expected) << texts[i];
        EXPECT_EQ(std::signbit(s.number(i, 0)), std::signbit(expected)) << texts[i];
    }
}

TEST(RowStore, LocalEditsInsertsAndRemovalsAcrossChunks)
{
    RowStore s({{"N", FieldType::Float}, {"T", FieldType::Text}});
    const int rows = 5000;
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        const std::string t = std::string("t") + n;  // not "t" + to_string(r): a false -Wrestrict in GCC 12
        s.beginRow();
        s.appendCell(n.data(), int(n.size()));
        s.appendCell(t.data(), int(t.size()));
        s.endRow();
    }
    EXPECT_EQ(s.bytes(4321, 1), "t4321");
    const std::size_t payload = s.payloadBytes();

    s.setValue(1500, 1, QString("a much longer text than before"));
    s.setValue(1500, 0, 7.5);
    EXPECT_EQ(s.bytes(1500, 1), "a much longer text than before");
    EXPECT_EQ(s.number(1500, 0), 7.5);
    // The old text "t1500" takes 5 bytes away and the new one brings 30. The number written to the
    // same row leaves the payload as it was.
    EXPECT_EQ(s.payloadBytes(), payload - 5 + 30);
    s.setValue(1501, 1, QVariant());
    EXPECT_TRUE(s.isNull(1501, 1));
    s.setValue(1501, 1, QString("back"));
    EXPECT_EQ(s.bytes(1501, 1), "back");

    s.insertRow(1);
    EXPECT_EQ(s.rowCount(), rows + 1);
    EXPECT_TRUE(s.isNull(1, 0));
    EXPECT_TRUE(s.isNull(1, 1));
    EXPECT_EQ(s.bytes(2, 1), "t1");
    s.setValue(1, 1, QString("new"));
    // Later rows move down by one: the inserted row lands at 0, and t4999, pushed to 5000 by the
    // insertion, is back at 4999.
    s.removeRow(0);
    EXPECT_EQ(s.bytes(0, 1), "new");
    EXPECT_EQ(s.bytes(rows - 1, 1), "t4999");

    // Rows fetched after local changes go to the end.
    s.beginRow();
    s.appendCell("9", 1);
    s.appendCell(nullptr, 0);
    s.endRow();
    EXPECT_EQ(s.rowCount(), rows + 1);
    EXPECT_EQ(s.number(rows, 0), 9);

    s.clear();
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(s.payloadBytes(), 0u);
}

// The bulk readers give what the per-cell accessors give, for any stretch of rows, before and
// after local edits, insertions and removals (rows no longer in storage order).
TEST(RowStore, BulkReadersAgreeWithTheCellAccessors)
{
    RowStore s({{"N", FieldType::Float}, {"T", FieldType::Text}, {"D", FieldType::DateTime}, {"B", FieldType::Blob}});
    const int rows = 3000;  // three chunks
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r) + ".5";
        const std::string t = r % 4 == 0 ? std::string() : "texto " + std::to_string(r);
        s.beginRow();
        appendText(s, r % 7 == 0 ? nullptr : n.c_str());
        appendText(s, r % 5 == 0 ? nullptr : t.c_str());
        appendText(s, r % 3 == 0 ? "2024-03-05" : nullptr);
        appendText(s, r % 2 == 0 ? "\\x00ff" : nullptr);
        s.endRow();
    }
    auto check = [&s](const char* state) {
        const int n = s.rowCount();
        // Rows 1000 to 2099 and 1020 to 1049 start in the middle and cross row 1024. The others
        // are the whole store, its last three rows, and a count of zero, which must write nothing.
        const std::pair<int, int> ranges[] = {{0, n}, {1000, 1100}, {1020, 30}, {n - 3, 3}, {5, 0}};
        for (const auto& [first, count] : ranges) {
            for (int col = 0; col < s.columnCount(); ++col) {
                // Each buffer has one element more than asked for, holding a marker that the
                // checks after the loops look for: an overrun by one row would replace it.
                std::vector<double> numbers(std::size_t(count) + 1, -1);
                std::vector<std::string_view> bytes(std::size_t(count) + 1, "guard");
                std::vector<std::uint8_t> nulls(std::size_t(count) + 1, 7);
                s.readNumbers(col, first, count, numbers.data());
                s.readBytes(col, first, count, bytes.data());
                s.readNulls(col, first, count, nulls.data());
                for (int i = 0; i < count; ++i) {
                    const int r = first + i;
                    ASSERT_EQ(numbers[i], s.number(r, col)) << state << " row " << r << " column " << col;
                    ASSERT_EQ(bytes[i], s.bytes(r, col)) << state << " row " << r << " column " << col;
                    ASSERT_EQ(nulls[i], s.isNull(r, col) ? 1 : 0) << state << " row " << r << " column " << col;
                }
                // In place, stretch by stretch: the same numbers, for the number columns only.
                for (int at = first, length = 0; at < first + count; at += length) {
                    // numbersAt reports through length how many rows from at lie side by side
                    // behind the pointer. The loop advances by that length, so the check for at
                    // least 1 also keeps it from standing still. Text and blob columns give no
                    // pointer, and the loop has to stop there.
                    const double* stretch = s.numbersAt(col, at, first + count - at, length);
                    if (col == 1 || col == 3) {
                        ASSERT_EQ(stretch, nullptr);
                        break;
                    }
                    ASSERT_GE(length, 1);
                    ASSERT_LE(at + length, first + count);
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ(stretch[i], numbers[at - first + i]) << state << " row " << at + i << " column " << col;
                }
                EXPECT_EQ(numbers[count], -1) << "nothing written past the rows asked for";
                EXPECT_EQ(bytes[count], "guard");
                EXPECT_EQ(nulls[count], 7);
            }
        }
    };
    check("fetched");

    s.setValue(1001, 1, QString("editado"));
    s.setValue(1002, 1, QVariant());  // a fetched text set to null
    s.setValue(1003, 1, QString(""));
    s.setValue(1004, 0, QVariant());
    s.setValue(7, 0, 2.25);           // a null number given a value
    s.setValue(1006, 3, QByteArray("\x01\x02", 2));
    check("edited");

    s.insertRow(1010);
    s.setValue(1010, 1, QString("inserida"));
    s.removeRow(2);
    s.removeRow(2500);
    s.beginRow();
    appendText(s, "9");
    appendText(s, "depois");
    s.endRow();
    check("inserted and removed");
    EXPECT_EQ(s.bytes(1009, 1), "inserida");
}

TEST(RowStore, BulkReadersRefuseRowsAndColumnsNotHeld)
{
    RowStore s({{"N", FieldType::Float}});
    for (int r = 0; r < 10; ++r) {
        s.beginRow();
        appendText(s, "1");
        s.endRow();
    }
    double numbers[16];
    std::string_view bytes[16];
    std::uint8_t nulls[16];
    EXPECT_THROW(s.readNumbers(0, 5, 6, numbers), std::out_of_range);
    EXPECT_THROW(s.readNumbers(0, -1, 2, numbers), std::out_of_range);
    EXPECT_THROW(s.readBytes(1, 0, 1, bytes), std::out_of_range);
    EXPECT_THROW(s.readNulls(0, 0, -1, nulls), std::out_of_range);
    EXPECT_NO_THROW(s.readNulls(0, 10, 0, nulls));
}

// A block's texts past what its 32-bit offsets address are refused, in the first block and in
// a later one, and the refused row is taken back whole: the rows before it read as they were.
TEST(RowStore, TextsPastTheBlockCeilingAreRefusedAndTheRowTakenBack)
{
    for (const int rowsBefore : {3, 1024, 1024 + 64}) {
        RowStore store({{"N", FieldType::Float}, {"T", FieldType::Text}, {"B", FieldType::Blob}});
        // The limit is 8197 bytes: 1024 texts of 8 bytes make 8192 and still fit. The big text of
        // 8198 bytes is one over by itself, whatever is stored before it.
        store.setChunkByteLimit(1024 * 8 + 5);
        for (int r = 0; r < rowsBefore; ++r) {
            store.beginRow();
            appendText(store, "1.5");
            appendText(store, "abcdefgh");
            appendText(store, r % 2 ? nullptr : "\\x4142");
            store.endRow();
        }
        const std::string big(std::size_t(1024 * 8 + 6), 'x');
        store.beginRow();
        appendText(store, "2");
        EXPECT_THROW(store.appendCell(big.data(), int(big.size())), db::DatabaseError) << rowsBefore;
        // The row already had its number when its text was refused, and there was no endRow. The
        // next row puts 3 in the same place, so a leftover 2 would show.
        ASSERT_EQ(store.rowCount(), rowsBefore);
        const int last = rowsBefore - 1;
        EXPECT_EQ(store.number(last, 0), 1.5);
        EXPECT_EQ(store.bytes(last, 1), "abcdefgh");
        EXPECT_EQ(store.isNull(last, 2), last % 2 != 0);
        // Appending goes on: the next row lands where the refused one would have.
        store.beginRow();
        appendText(store, "3");
        appendText(store, "ok");
        appendText(store, nullptr);
        store.endRow();
        ASSERT_EQ(store.rowCount(), rowsBefore + 1);
        EXPECT_EQ(store.number(rowsBefore, 0), 3);
        EXPECT_EQ(store.bytes(rowsBefore, 1), "ok");
        EXPECT_TRUE(store.isNull(rowsBefore, 2));
        EXPECT_EQ(store.bytes(last, 1), "abcdefgh");
    }
}
