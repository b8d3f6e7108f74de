/*
 * Holds a query result in memory, column by column: the server's text goes in cell by cell, and
 * typed values or raw ranges come out. Rows are built in the order beginRow, appendCell per
 * column, endRow, and get a physical position that stays theirs until clear. Callers' row numbers
 * pass through Impl::physical, which is the identity until insertRow or removeRow switches to an
 * explicit order. Numbers and dates are stored as doubles, texts and blobs as packed bytes with
 * end offsets, nulls as bits. A text or blob set through setValue goes into a side map that the
 * readers consult before the packed bytes.
 */
#include "db/RowStore.h"

#include "db/DatabaseError.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace db {

namespace {

// Rows are kept in chunks of 1024: appending never copies earlier rows, and a chunk's arrays
// are sized once, so the memory held stays close to the payload.
constexpr unsigned kChunkShift = 10;
// A power of two, so that a shift and a mask split a physical row: row 2500 is chunk 2 (2500 >>
// 10), slot 452 (2500 & 1023).
constexpr std::uint32_t kChunkRows = 1u << kChunkShift;
constexpr std::uint32_t kChunkMask = kChunkRows - 1;

// Decides which arrays of a chunk a column uses: numbers for these two types, ends and bytes for
// the others.
bool isNumeric(FieldType t)
{
    return t == FieldType::Float || t == FieldType::DateTime;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // Division truncates toward zero; taking 399 off a negative year first makes it round down, so
    // year -1 lands in era -1 and yoe stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Days since 1 March: 1 March gives 0, and 1 January, as month 10, gives (1530 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the distance from 1 March of year 0 to
    // 1970-01-01.
    return era * 146097 + (long long)doe - 719468;
}

constexpr long long kEpochFrom1970 = 25569;  // 1970-01-01 in days since 1899-12-30

// A bounded reader over text that need not end in a zero byte. A failed take or number leaves the
// position where it was, so callers can try alternatives in turn.
struct Cursor {
    const char* p;
    const char* end;
    bool digit() const { return p < end && *p >= '0' && *p <= '9'; }
    bool take(char c)
    {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    // Reads up to max digits; false when there is none.
    bool number(long long& out, int max = 9)
    {
        // Without a digit, out keeps its old value. The default limit of nine digits keeps the sum
        // far from overflow; further digits stay unread and make the caller's next take fail.
        if (!digit())
            return false;
        out = 0;
        for (int n = 0; n < max && digit(); ++n)
            out = out * 10 + (*p++ - '0');
        return true;
    }
};

// The server's text of a date, timestamp or timestamptz (ISO, or the SQL and German styles),
// as a day count. The zone of a timestamptz is ignored: the time is the session's wall clock.
bool parseDateTime(const char* text, int length, bool monthFirst, double& days)
{
    Cursor c{text, text + length};
    const std::string_view sv(text, std::size_t(length));
    // Neither word starts with a digit, so both have to be caught before the first number is read.
    if (sv == "infinity") {
        days = std::numeric_limits<double>::infinity();
        return true;
    }
    if (sv == "-infinity") {
        days = -std::numeric_limits<double>::infinity();
        return true;
    }
    long long a = 0, b = 0, y = 0, m = 0, d = 0;
    // Nine digits, because in the ISO form this is the year, which may have more than four.
    if (!c.number(a, 9))
        return false;
    if (c.take('-')) {  // ISO: year-month-day
        y = a;
        if (!c.number(m, 2) || !c.take('-') || !c.number(d, 2))
            return false;
    } else if (c.p < c.end && (*c.p == '/' || *c.p == '.')) {
        // The separator is remembered so that the second one must match: "01/02.2024" is refused.
        const char sep = *c.p++;
        if (!c.number(b, 2) || !c.take(sep) || !c.number(y, 9))
            return false;
        // With monthFirst "03/04/2024" is 4 March, without it 3 April. Dotted dates are read day
        // first whatever the setting.
        if (sep == '/' && monthFirst) {
            m = a;
            d = b;
        } else {
            d = a;
            m = b;
        }
    } else {
        return false;
    }
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // A date without a time keeps 0 seconds, that is midnight.
    double seconds = 0;
    if (c.take(' ') || c.take('T')) {
        long long h = 0, mi = 0, s = 0;
        if (c.number(h, 2) && c.take(':') && c.number(mi, 2) && c.take(':') && c.number(s, 2)) {
            seconds = double(h * 3600 + mi * 60 + s);
            if (c.take('.')) {
                // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
                double scale = 0.1;
                while (c.digit()) {
                    seconds += (*c.p++ - '0') * scale;
                    scale /= 10;
                }
            }
        }
    }
    // era suffix, anywhere after the date and time
    if (sv.size() >= 3 && sv.substr(sv.size() - 3) == " BC")
        y = 1 - y;
    // The year is astronomical by now, with 1 BC as 0 and 44 BC as -43, which daysFromCivil
    // expects. 1970-01-01 gives 0 + 25569.
    const double day = double(daysFromCivil(y, unsigned(m), unsigned(d)) + kEpochFrom1970);
    const double fraction = seconds / 86400.0;
    // Before day 0 the whole part still names the date and the fraction's size the time, so the
    // fraction is subtracted: 06:00 on day -2 is -2.25, not -1.75.
    days = day < 0 ? day - fraction : day + fraction;
    return true;
}

// A plain decimal as the server writes numbers ("-1234.50000"), read exactly without the general
// parser: at most 19 significant digits whose value and power of ten a double holds exactly
// (one correctly rounded division). False for anything else.
bool readPlainDecimal(const char* p, const char* end, double& out)
{
    // 1e22 is the largest power of ten that a double holds exactly, hence the limit of 22 decimals
    // below.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int decimals = 0;
    bool point = false;
    bool digit = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digit = true;
            // Leading zeros do not count: "0.00123" has three significant digits. Zeros after the
            // first other digit do.
            if (mantissa != 0 || c != '0')
                ++significant;
            // Nineteen digits fit in 64 bits, so the mantissa cannot wrap before it is checked
            // against 2^53.
            if (significant > 19)
                return false;
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
            decimals += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Refuses text without a digit ("", "-", ".") and a mantissa above 2^53, which might already
    // be rounded when converted to double and then again by the division.
    if (!digit || mantissa > (std::uint64_t(1) << 53) || decimals > 22)
        return false;
    // "-1234.50000" arrives here as mantissa 123450000 with 5 decimals and gives 1234.5, before
    // the sign is put back.
    const double v = double(mantissa) / kPowersOfTen[decimals];
    out = negative ? -v : v;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// bytea in the server's hex ("\x0a1b") or escape format, appended to out.
void decodeBytea(const char* text, int length, std::vector<char>& out)
{
    // Two digits make one byte, so the room is known at once: "\x0a1b" has 6 characters and yields
    // (6 - 2) / 2 = 2 bytes.
    if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
        const std::size_t at = out.size();
        out.resize(at + std::size_t(length - 2) / 2);
        char* dst = out.data() + at;
        for (int i = 2; i + 1 < length; i += 2)
            *dst++ = char(hexValue(text[i]) << 4 | hexValue(text[i + 1]));
        return;
    }
    // The escape format: a doubled backslash is one backslash, a backslash with three octal digits
    // is one byte ("\101" is 64 + 0 + 1 = 65), and other characters stand for themselves.
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\\' && i + 1 < length && text[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (text[i] == '\\' && i + 3 < length) {
            out.push_back(char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
}

} // namespace

// A physical row is a place in the chunks, given out in append order. Removing a row only drops it
// from order; its cells stay where they are, so no other row's place changes.
struct RowStore::Impl {
    struct Chunk {
        // A null cell still takes an entry, 0, so that the slot number indexes the array directly.
        std::vector<double> numbers;        // Float and DateTime cells
        // A cell begins where the one before it ends, the first at 0. The cells "ab", null, "cde"
        // give 2, 2, 5.
        std::vector<std::uint32_t> ends;    // Text and Blob: end of each cell in bytes
        std::vector<char> bytes;
        std::vector<std::uint64_t> nulls;   // one bit per cell
    };
    struct Column {
        ColumnInfo info;
        bool numeric = false;
        // The columns get and lose chunks together, so one chunk index is good for all of them.
        std::vector<Chunk> chunks;
        // Text and Blob cells changed locally (cached updates), by physical row.
        std::unordered_map<std::uint32_t, std::string> edited;
        // Chunks that ever had a cell in edited: the bulk readers look up only their cells.
        std::vector<bool> editedChunks;
    };

    std::vector<Column> columns;
    // Finished rows only. While a row is being appended this is also its physical number, which
    // endRow then makes final.
    std::uint32_t physicalRows = 0;
    // The column that the next appendCell fills; those before it already have their cell of the
    // open row.
    std::size_t nextCell = 0;
    // Row order once rows were inserted or removed locally; identity (and empty) before that.
    bool permuted = false;
    // Entry n is the physical row shown as row n.
    std::vector<std::uint32_t> order;
    // Bytes of the non-null Text and Blob cells in rows still present. Whatever changes, removes
    // or takes back such a cell must adjust it.
    std::size_t textBytes = 0;
    bool monthFirst = false;
    // What a 32-bit end offset addresses in one column's chunk.
    std::uint64_t chunkByteLimit = std::numeric_limits<std::uint32_t>::max();

    // Does not check the range: row must lie within rowCount().
    std::uint32_t physical(int row) const { return permuted ? order[std::size_t(row)] : std::uint32_t(row); }

    // Slot 70 is bit 6 of word 1.
    static bool nullBit(const Chunk& ch, std::uint32_t i) { return (ch.nulls[i >> 6] >> (i & 63)) & 1u; }
    static void setNullBit(Chunk& ch, std::uint32_t i, bool on)
    {
        const std::uint64_t bit = std::uint64_t(1) << (i & 63);
        if (on)
            ch.nulls[i >> 6] |= bit;
        else
            ch.nulls[i >> 6] &= ~bit;
    }

    void startChunk()
    {
        for (Column& col : columns) {
            if (!col.chunks.empty()) {
                // The full chunk keeps its texts in a buffer sized to them.
                std::vector<char>& done = col.chunks.back().bytes;
                // Shrinking copies the buffer, so it is done only for slack above both 4096 bytes
                // and 1/32 of the content: 1 MiB of text with 20 kB to spare is left alone.
                if (done.capacity() - done.size() > 4096 && done.capacity() - done.size() > done.size() / 32)
                    done.shrink_to_fit();
            }
            const bool first = col.chunks.empty();
            // Read before emplace_back, after which back() is the new, empty chunk.
            const std::size_t previousBytes = first ? 0 : col.chunks.back().bytes.size();
            Chunk& ch = col.chunks.emplace_back();
            // The first chunk grows with the rows (small results stay small); later ones are
            // sized for a whole chunk at once.
            if (!first) {
                ch.nulls.reserve(kChunkRows / 64);
                if (col.numeric) {
                    ch.numbers.reserve(kChunkRows);
                } else {
                    ch.ends.reserve(kChunkRows);
                    // The size of the previous chunk serves as the guess for this one; the buffer
                    // still grows if the texts turn out longer.
                    ch.bytes.reserve(previousBytes);
                }
            }
        }
    }

    // Takes back the cells of the row being appended, so that a refused row leaves the rows
    // before it as they were.
    void abandonRow()
    {
        const std::uint32_t i = physicalRows & kChunkMask;
        for (std::size_t c = 0; c < nextCell; ++c) {
            Chunk& ch = columns[c].chunks.back();
            // The word of null bits may be shared with earlier rows and stay, and appendCell only
            // ever sets a bit, so one left on would make the next row's cell null.
            setNullBit(ch, i, false);
            if (columns[c].numeric) {
                ch.numbers.pop_back();
            } else {
                // The end of the cell before this one, or 0 when this is the first in the chunk.
                const std::size_t begin = ch.ends.size() > 1 ? ch.ends[ch.ends.size() - 2] : 0;
                textBytes -= ch.bytes.size() - begin;
                ch.bytes.resize(begin);
                ch.ends.pop_back();
            }
        }
        // Undoes beginRow: slot 0 had opened a new chunk, and any other multiple of 64 had added a
        // word of null bits. The next row must start with beginRow again.
        for (Column& col : columns) {
            if (i == 0)
                col.chunks.pop_back();
            else if ((i & 63) == 0)
                col.chunks.back().nulls.pop_back();
        }
        nextCell = 0;
    }

    // Must run before the first local insert or removal. It costs four bytes a row, which results
    // that are only read never pay.
    void ensurePermuted()
    {
        if (permuted)
            return;
        order.resize(physicalRows);
        for (std::uint32_t i = 0; i < physicalRows; ++i)
            order[i] = i;
        permuted = true;
    }

    // Calls f(chunk, chunkIndex, begin, length, at) for each stretch of rows [first, first + count)
    // that lies side by side in one chunk; at is the stretch's offset from first.
    template <class F>
    void forEachStretch(const Column& col, int first, int count, F&& f) const
    {
        // With the order untouched, rows 1000 to 1099 come as two calls: slots 1000 to 1023 at
        // offset 0, then slots 0 to 75 of the next chunk at offset 24.
        std::size_t at = 0;
        const std::size_t total = std::size_t(count);
        while (at < total) {
            const std::size_t row = std::size_t(first) + at;
            const std::uint32_t phys = physical(int(row));
            const std::uint32_t length = stretchLength(row, phys, total - at);
            f(col.chunks[phys >> kChunkShift], phys >> kChunkShift, phys & kChunkMask, length, at);
            at += length;
        }
    }

    // How many of the count rows from row (physical row phys) lie side by side in one chunk.
    std::uint32_t stretchLength(std::size_t row, std::uint32_t phys, std::size_t count) const
    {
        // At least 1 for a count above 0, which is what moves forEachStretch forward.
        std::uint32_t length = std::uint32_t(std::min<std::size_t>(count, kChunkRows - (phys & kChunkMask)));
        // In a permuted order a stretch also ends where the physical numbers stop rising by one:
        // 5, 6, 9 gives a length of 2.
        if (permuted) {
            std::uint32_t run = 1;
            while (run < length && order[row + run] == phys + run)
                ++run;
            length = run;
        }
        return length;
    }

    const Column& checkedColumn(int col, int first, int count) const
    {
        // The single-cell readers go without these checks; the bulk readers do them once per call.
        // A count of 0 just past the last row is allowed.
        const Column& c = columns.at(std::size_t(col));
        const std::size_t rows = permuted ? order.size() : physicalRows;
        if (first < 0 || count < 0 || std::size_t(first) + std::size_t(count) > rows)
            throw std::out_of_range("RowStore: rows out of range");
        return c;
    }

    // Ignores the null bit, so callers test that first: a cell set to null still has its old bytes
    // in the chunk. The view points into the store and does not outlive a change to that cell.
    std::string_view cellBytes(const Column& col, std::uint32_t phys) const
    {
        if (!col.edited.empty()) {
            const auto it = col.edited.find(phys);
            if (it != col.edited.end())
                return it->second;
        }
        const Chunk& ch = col.chunks[phys >> kChunkShift];
        const std::uint32_t i = phys & kChunkMask;
        const std::uint32_t begin = i == 0 ? 0 : ch.ends[i - 1];
        return std::string_view(ch.bytes.data() + begin, ch.ends[i] - begin);
    }
};

RowStore::RowStore(std::vector<ColumnInfo> columns)
    : d(std::make_unique<Impl>())
{
    d->columns.reserve(columns.size());
    for (ColumnInfo& info : columns) {
        Impl::Column& col = d->columns.emplace_back();
        // Taken before info is moved from.
        col.numeric = isNumeric(info.type);
        col.info = std::move(info);
    }
}

// Defined here, where Impl is complete, as its unique_ptr needs. A moved-from store has no Impl
// and can only be destroyed or assigned to.
RowStore::~RowStore() = default;
RowStore::RowStore(RowStore&&) noexcept = default;
RowStore& RowStore::operator=(RowStore&&) noexcept = default;

int RowStore::rowCount() const
{
    return d->permuted ? int(d->order.size()) : int(d->physicalRows);
}

int RowStore::columnCount() const
{
    return int(d->columns.size());
}

const RowStore::ColumnInfo& RowStore::column(int col) const
{
    return d->columns.at(std::size_t(col)).info;
}

bool RowStore::isNull(int row, int col) const
{
    const std::uint32_t phys = d->physical(row);
    const Impl::Column& c = d->columns[std::size_t(col)];
    return Impl::nullBit(c.chunks[phys >> kChunkShift], phys & kChunkMask);
}

double RowStore::number(int row, int col) const
{
    const std::uint32_t phys = d->physical(row);
    const Impl::Column& c = d->columns[std::size_t(col)];
    // A null cell of a numeric column gives 0 as well, so only isNull tells the two apart.
    if (!c.numeric)
        return 0;
    return c.chunks[phys >> kChunkShift].numbers[phys & kChunkMask];
}

std::string_view RowStore::bytes(int row, int col) const
{
    const std::uint32_t phys = d->physical(row);
    const Impl::Column& c = d->columns[std::size_t(col)];
    if (c.numeric || Impl::nullBit(c.chunks[phys >> kChunkShift], phys & kChunkMask))
        return {};
    return d->cellBytes(c, phys);
}

QVariant RowStore::value(int row, int col) const
{
    if (isNull(row, col))
        return QVariant();
    switch (d->columns[std::size_t(col)].info.type) {
    case FieldType::Float:
        return number(row, col);
    case FieldType::DateTime:
        return fromDays(number(row, col));
    case FieldType::Text: {
        const std::string_view b = bytes(row, col);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    case FieldType::Blob: {
        const std::string_view b = bytes(row, col);
        return QByteArray(b.data(), qsizetype(b.size()));
    }
    }
    return QVariant();
}

void RowStore::readNumbers(int col, int first, int count, double* values) const
{
    const Impl::Column& c = d->checkedColumn(col, first, count);
    if (!c.numeric) {
        // Keeps the output defined for a column that has no numbers.
        std::fill_n(values, count, 0.0);
        return;
    }
    d->forEachStretch(c, first, count,
                      [&](const Impl::Chunk& ch, std::uint32_t, std::uint32_t begin, std::uint32_t length, std::size_t at) {
                          // Nulls arrive as their stored 0; readNulls gives the flags that go with
                          // them.
                          std::memcpy(values + at, ch.numbers.data() + begin, length * sizeof(double));
                      });
}

// Lends the stored numbers without a copy. It may return fewer than max: row 1000 with max 100
// gives a length of 24 while the order is untouched, and the caller goes on from row + length.
// Appending or clearing can invalidate the pointer.
const double* RowStore::numbersAt(int col, int row, int max, int& length) const
{
    const Impl::Column& c = d->checkedColumn(col, row, max);
    length = 0;
    if (!c.numeric || max <= 0)
        return nullptr;
    const std::uint32_t phys = d->physical(row);
    length = int(d->stretchLength(std::size_t(row), phys, std::size_t(max)));
    return c.chunks[phys >> kChunkShift].numbers.data() + (phys & kChunkMask);
}

void RowStore::readNulls(int col, int first, int count, std::uint8_t* nulls) const
{
    const Impl::Column& c = d->checkedColumn(col, first, count);
    d->forEachStretch(c, first, count,
                      [&](const Impl::Chunk& ch, std::uint32_t, std::uint32_t begin, std::uint32_t length, std::size_t at) {
                          std::uint8_t* out = nulls + at;
                          // Most columns have no nulls: a clear word answers 64 rows at once.
                          for (std::uint32_t k = 0; k < length;) {
                              const std::uint32_t i = begin + k;
                              // Stops at the end of the current word: 10 rows from slot 60 are
                              // done as 4 and then 6.
                              const std::uint32_t span = std::min(length - k, 64 - (i & 63));
                              // The shift brings the current row to bit 0. Bits past the stretch
                              // may be set too; they only cost the slower loop, which writes no
                              // more than span entries.
                              const std::uint64_t word = ch.nulls[i >> 6] >> (i & 63);
                              if (word == 0)
                                  std::memset(out + k, 0, span);
                              else
                                  for (std::uint32_t j = 0; j < span; ++j)
                                      out[k + j] = std::uint8_t((word >> j) & 1u);
                              k += span;
                          }
                      });
}

void RowStore::readBytes(int col, int first, int count, std::string_view* ranges) const
{
    const Impl::Column& c = d->checkedColumn(col, first, count);
    if (c.numeric) {
        std::fill_n(ranges, count, std::string_view());
        return;
    }
    d->forEachStretch(c, first, count, [&](const Impl::Chunk& ch, std::uint32_t chunk, std::uint32_t begin,
                                           std::uint32_t length, std::size_t at) {
        std::string_view* out = ranges + at;
        const char* base = ch.bytes.data();
        const std::uint32_t* ends = ch.ends.data() + begin;
        // The start comes from the cell before the stretch, even when that row was not asked for.
        std::uint32_t from = begin == 0 ? 0 : ch.ends[begin - 1];
        // A first pass takes all ranges from the offsets alone; the second corrects the cells for
        // which they no longer hold.
        for (std::uint32_t k = 0; k < length; ++k) {
            out[k] = std::string_view(base + from, ends[k] - from);
            from = ends[k];
        }
        // A cell set to null or edited since the fetch keeps its old bytes in the chunk.
        const bool edited = chunk < c.editedChunks.size() && c.editedChunks[chunk];
        for (std::uint32_t k = 0; k < length;) {
            const std::uint32_t i = begin + k;
            const std::uint64_t word = ch.nulls[i >> 6] >> (i & 63);
            const std::uint32_t span = std::min(length - k, 64 - (i & 63));
            // A span without nulls in a chunk without edits needs no correction, which spares a
            // lookup per cell.
            if (word != 0 || edited) {
                // The null bit wins over an edit. For the lookup the physical row is put together
                // again from chunk and slot: chunk 2, slot 452 is 2500.
                for (std::uint32_t j = 0; j < span; ++j) {
                    if ((word >> j) & 1u)
                        out[k + j] = std::string_view();
                    else if (edited)
                        out[k + j] = d->cellBytes(c, (chunk << kChunkShift) | (i + j));
                }
            }
            k += span;
        }
    });
}

void RowStore::beginRow()
{
    // The chunk has to exist before its first word of null bits is added. A new word is 0, so
    // cells count as not null until marked.
    const std::uint32_t i = d->physicalRows & kChunkMask;
    if (i == 0)
        d->startChunk();
    if ((i & 63) == 0)
        for (Impl::Column& col : d->columns)
            col.chunks.back().nulls.push_back(0);
    d->nextCell = 0;
}

void RowStore::appendCell(const char* data, int length)
{
    // Cells beyond the last column are dropped.
    if (d->nextCell >= d->columns.size())
        return;
    Impl::Column& col = d->columns[d->nextCell++];
    Impl::Chunk& ch = col.chunks.back();
    const std::uint32_t i = d->physicalRows & kChunkMask;
    // A null pointer means SQL null; a valid pointer with length 0 is an empty text. The
    // placeholder keeps later slots in line.
    if (!data) {
        Impl::setNullBit(ch, i, true);
        if (col.numeric)
            ch.numbers.push_back(0);
        else
            ch.ends.push_back(std::uint32_t(ch.bytes.size()));
        return;
    }
    switch (col.info.type) {
    case FieldType::Float: {
        // Stays NaN if neither reader accepts the text. The general parser takes what the quick
        // one refuses, such as exponents, infinities and longer digit strings.
        double v = std::numeric_limits<double>::quiet_NaN();
        if (!readPlainDecimal(data, data + length, v))
            std::from_chars(data, data + length, v);
        ch.numbers.push_back(v);
        break;
    }
    case FieldType::DateTime: {
        double v = 0;
        // A date that cannot be read becomes null, and the 0 pushed below still fills its slot.
        if (!parseDateTime(data, length, d->monthFirst, v))
            Impl::setNullBit(ch, i, true);
        ch.numbers.push_back(v);
        break;
    }
    case FieldType::Text:
    case FieldType::Blob: {
        const std::size_t before = ch.bytes.size();
        if (col.info.type == FieldType::Text)
            ch.bytes.insert(ch.bytes.end(), data, data + length);
        else
            decodeBytea(data, length, ch.bytes);
        // Checked after appending, because the length of a decoded blob is not known beforehand.
        if (ch.bytes.size() > d->chunkByteLimit) {
            // The end offsets would wrap and cells would read each other's bytes.
            ch.bytes.resize(before);
            // This cell has no end offset and is not in textBytes yet, so abandonRow must not
            // count it among the cells to take back.
            --d->nextCell;
            d->abandonRow();
            throw DatabaseError("Column '" + col.info.name.toStdString()
                                + "': the texts of one block of 1024 rows pass 4 GiB and cannot be held");
        }
        ch.ends.push_back(std::uint32_t(ch.bytes.size()));
        d->textBytes += ch.bytes.size() - before;
        break;
    }
    }
}

void RowStore::endRow()
{
    // Cells that were not supplied become null, which insertRow uses to make a blank row.
    while (d->nextCell < d->columns.size())
        appendCell(nullptr, 0);
    // Only now does the row count. With a permuted order it goes to the end.
    const std::uint32_t phys = d->physicalRows++;
    if (d->permuted)
        d->order.push_back(phys);
}

void RowStore::setValue(int row, int col, const QVariant& value)
{
    const std::uint32_t phys = d->physical(row);
    Impl::Column& c = d->columns.at(std::size_t(col));
    Impl::Chunk& ch = c.chunks[phys >> kChunkShift];
    const std::uint32_t i = phys & kChunkMask;
    const bool null = !value.isValid() || value.isNull();
    // The old size has to be taken off while the null bit still tells whether the cell counted.
    if (!c.numeric) {
        std::string_view old = Impl::nullBit(ch, i) ? std::string_view() : d->cellBytes(c, phys);
        d->textBytes -= old.size();
    }
    Impl::setNullBit(ch, i, null);
    switch (c.info.type) {
    case FieldType::Float:
        ch.numbers[i] = null ? 0 : value.toDouble();
        break;
    case FieldType::DateTime: {
        double days = 0;
        if (!null) {
            // A date alone means the start of that day; anything that is neither date type is
            // taken as a day count.
            const int t = value.metaType().id();
            if (t == QMetaType::QDateTime)
                days = toDays(value.toDateTime());
            else if (t == QMetaType::QDate)
                days = toDays(value.toDate().startOfDay());
            else
                days = value.toDouble();
        }
        ch.numbers[i] = days;
        break;
    }
    case FieldType::Text:
    case FieldType::Blob: {
        if (null) {
            // The null bit hides the packed bytes, which stay in the chunk.
            c.edited.erase(phys);
            break;
        }
        const QByteArray b = c.info.type == FieldType::Text ? value.toString().toUtf8() : value.toByteArray();
        // Packed cells lie end to end, so a text of another length could not be written in place
        // without moving all that follow.
        c.edited[phys] = std::string(b.constData(), std::size_t(b.size()));
        const std::size_t chunk = phys >> kChunkShift;
        if (c.editedChunks.size() <= chunk)
            c.editedChunks.resize(chunk + 1);
        // The mark stays even if the cell is set to null later; it only says that the map is worth
        // asking.
        c.editedChunks[chunk] = true;
        d->textBytes += std::size_t(b.size());
        break;
    }
    }
}

void RowStore::insertRow(int row)
{
    // Has to come first, so that endRow adds the new row to order, from where it is moved to its
    // place: inserting at 1 among three rows turns 0, 1, 2 into 0, 3, 1, 2.
    d->ensurePermuted();
    beginRow();
    endRow();
    const std::uint32_t phys = d->order.back();
    d->order.pop_back();
    d->order.insert(d->order.begin() + row, phys);
}

void RowStore::removeRow(int row)
{
    d->ensurePermuted();
    // The sizes are taken off before the row leaves order, since isNull still looks it up by its
    // row number.
    for (Impl::Column& c : d->columns) {
        const std::uint32_t phys = d->order[std::size_t(row)];
        if (!c.numeric && !isNull(row, int(&c - d->columns.data())))
            d->textBytes -= d->cellBytes(c, phys).size();
    }
    d->order.erase(d->order.begin() + row);
}

void RowStore::clear()
{
    // The columns, the byte limit and the month setting survive, so the store can be filled again
    // at once.
    for (Impl::Column& c : d->columns) {
        c.chunks.clear();
        c.chunks.shrink_to_fit();
        c.edited.clear();
        c.editedChunks.clear();
    }
    d->physicalRows = 0;
    d->permuted = false;
    d->order = {};
    d->textBytes = 0;
    d->nextCell = 0;
}

void RowStore::setChunkByteLimit(std::uint64_t bytes)
{
    // The limit can be lowered but not raised past what the 32-bit end offsets can express.
    d->chunkByteLimit = std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max());
}

void RowStore::setMonthBeforeDay(bool on)
{
    // Applies to cells appended from now on; dates already stored are day counts and do not
    // change.
    d->monthFirst = on;
}

std::size_t RowStore::payloadBytes() const
{
    std::size_t numeric = 0;
    for (const Impl::Column& c : d->columns)
        numeric += c.numeric ? 1 : 0;
    // A numeric cell counts 8 bytes, null or not: two such columns over 1000 rows with 5000 bytes
    // of text make 21000.
    return numeric * 8 * std::size_t(rowCount()) + d->textBytes;
}

std::size_t RowStore::heldBytes() const
{
    // Counts capacities rather than sizes, so it includes reserved room and the cells of removed
    // rows, which payloadBytes leaves out.
    std::size_t held = sizeof(Impl) + d->columns.capacity() * sizeof(Impl::Column);
    for (const Impl::Column& c : d->columns) {
        held += c.chunks.capacity() * sizeof(Impl::Chunk);
        for (const Impl::Chunk& ch : c.chunks)
            held += ch.numbers.capacity() * sizeof(double) + ch.ends.capacity() * sizeof(std::uint32_t)
                + ch.bytes.capacity() + ch.nulls.capacity() * sizeof(std::uint64_t);
        // The map's share is an estimate: its buckets, two pointers per entry for the node, and a
        // separate heap block for a text above 15 bytes.
        held += c.edited.bucket_count() * sizeof(void*) + c.editedChunks.capacity() / 8;
        for (const auto& [row, text] : c.edited)
            held += sizeof(row) + sizeof(text) + 2 * sizeof(void*) + (text.capacity() > 15 ? text.capacity() + 1 : 0);
    }
    return held + d->order.capacity() * sizeof(std::uint32_t);
}

} // namespace db
