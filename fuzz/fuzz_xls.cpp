// The .xls writer on any sheet: the workbook it writes is walked back (compound file, then BIFF
// records) and holds one cell record for each cell it was given, inside the sheet.

#include "FuzzInput.h"

#include "data/BiffWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// An in-memory sheet for the writer. The rows and numbers vectors run in parallel and must have
// the same shape, because cell() indexes both without a range check.
struct Sheet : data::SheetSource {
    QStringList captions;
    std::vector<std::vector<std::pair<data::CellKind, std::string>>> rows;
    std::vector<std::vector<double>> numbers;
    QStringList header() const override { return captions; }
    int rowCount() const override { return int(rows.size()); }
    data::CellKind cell(int row, int column, double& number, std::string_view& text) override
    {
        const auto& c = rows[std::size_t(row)][std::size_t(column)];
        number = numbers[std::size_t(row)][std::size_t(column)];
        // The view points into the stored string, so the rows must not change while the writer
        // uses it.
        text = c.second;
        return c.first;
    }
};

struct Walk {
    std::size_t numbers = 0;  // NUMBER and RK records
    std::size_t labels = 0;   // LABELSST records
    // Row and column are zero-based and stay 0 when no cell record is met, which the final bounds
    // check accepts because a sheet has at least one column.
    unsigned maxRow = 0;
    unsigned maxCol = 0;
};

unsigned u16(const QByteArray& b, qsizetype at)
{
    // Both 16-bit and 32-bit reads pass through this check, so a bad offset stops the run before
    // any byte is touched.
    fuzz::check(at >= 0 && at + 2 <= b.size(), "a read inside the file");
    // The low byte comes first: 09 08 reads as 0x0809.
    return unsigned(std::uint8_t(b[at])) | unsigned(std::uint8_t(b[at + 1])) << 8;
}

unsigned u32(const QByteArray& b, qsizetype at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

// The Workbook stream of a compound file, following its sector chain through the FAT.
QByteArray workbookStream(const QByteArray& file)
{
    fuzz::check(file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")), "compound file signature");
    // The header stores the sector size as a power of two: 9 gives 512.
    const unsigned sector = 1u << u16(file, 0x1E);
    fuzz::check(sector == 512, "512-byte sectors");
    const unsigned fatSectors = u32(file, 0x2C);
    // The header's list of FAT sectors starts at 0x4C and has room for 109 four-byte numbers: 76 +
    // 436 is 512, the header's end.
    fuzz::check(fatSectors <= 109, "FAT listed in the header");
    // Sector 0 begins right after the 512-byte header, so sector 2 starts at byte 1536.
    auto sectorAt = [&](unsigned s) { return qsizetype(512) + qsizetype(s) * sector; };
    // The FAT sectors are joined in header order, 128 entries each, so that fat[s] is the sector
    // following s in its chain.
    std::vector<unsigned> fat;
    for (unsigned i = 0; i < fatSectors; ++i)
        for (unsigned k = 0; k < sector / 4; ++k)
            fat.push_back(u32(file, sectorAt(u32(file, 0x4C + 4 * i)) + 4 * k));
    auto chain = [&](unsigned first, std::size_t bytes) {
        QByteArray out;
        unsigned s = first;
        std::size_t guard = 0;
        while (std::size_t(out.size()) < bytes) {
            // A chain can't visit more sectors than the FAT has entries, so the guard ends a loop.
            // An end mark met too early is larger than any index and fails the first test.
            fuzz::check(s < fat.size() && ++guard <= fat.size(), "a sector chain inside the FAT");
            fuzz::check(sectorAt(s) + sector <= file.size(), "a sector inside the file");
            out += file.mid(sectorAt(s), sector);
            s = fat[s];
        }
        // Whole sectors were appended: a stream of 5000 bytes arrives as ten sectors, 5120 bytes,
        // and is cut back.
        out.truncate(qsizetype(bytes));
        return out;
    };
    // Only the first directory sector is read, which holds four entries of 128 bytes; the Workbook
    // entry has to be among them.
    const QByteArray directory = chain(u32(file, 0x30), sector);
    for (qsizetype e = 0; e + 128 <= directory.size(); e += 128) {
        const unsigned nameBytes = u16(directory, e + 0x40);
        // The name length counts bytes and includes the closing zero: (8 + 1) * 2 is 18 for
        // "Workbook".
        if (nameBytes != 18 || QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.constData() + e), 8)
                                   != QStringLiteral("Workbook"))
            continue;
        const unsigned size = u32(directory, e + 0x78);
        // Smaller streams are stored in the compound file's mini sectors, which the chain above
        // doesn't follow.
        fuzz::check(size >= 4096, "the workbook stream in plain sectors");
        return chain(u32(directory, e + 0x74), size);
    }
    fuzz::fail("no Workbook stream");
}

// Walks the BIFF records: a globals substream and one worksheet, each from BOF to EOF.
Walk walk(const QByteArray& file)
{
    const QByteArray stream = workbookStream(file);
    Walk w;
    qsizetype at = 0;
    int bofs = 0;
    int eofs = 0;
    while (at + 4 <= stream.size()) {
        const unsigned type = u16(stream, at);
        const unsigned length = u16(stream, at + 2);
        // Zeros count as padding only once both substreams are closed; earlier they are walked as
        // a record.
        if (type == 0 && length == 0 && eofs == 2)
            break;  // padding after the last substream
        fuzz::check(length <= 8224, "a record within the BIFF8 limit");
        fuzz::check(at + 4 + qsizetype(length) <= stream.size(), "a record inside the stream");
        if (at == 0)
            fuzz::check(type == 0x0809, "the stream starts with BOF");
        bofs += type == 0x0809;
        eofs += type == 0x000A;
        if (type == 0x0203 || type == 0x027E || type == 0x00FD) {
            // These three record types all begin their body with the row and then the column, two
            // bytes each, so one read serves them all.
            w.maxRow = std::max(w.maxRow, u16(stream, at + 4));
            w.maxCol = std::max(w.maxCol, u16(stream, at + 6));
            (type == 0x00FD ? w.labels : w.numbers)++;
        }
        // The length excludes the four-byte record header: a body of 14 bytes moves the walk by
        // 18.
        at += 4 + qsizetype(length);
    }
    fuzz::check(bofs == 2 && eofs == 2, "globals and one sheet, each closed");
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The directory lives as long as the process, and each run writes the same file name in it.
    static QTemporaryDir dir;
    fuzz::Input in(data, size);
    const int columns = 1 + in.byte() % 6;
    Sheet sheet;
    for (int c = 0; c < columns; ++c)
        sheet.captions << in.text();
    while (!in.empty() && sheet.rows.size() < 300) {
        std::vector<std::pair<data::CellKind, std::string>> row;
        std::vector<double> nums;
        for (int c = 0; c < columns; ++c) {
            const std::uint8_t k = in.byte();
            const auto kind = static_cast<data::CellKind>(k % 5);
            // Texts as the grid hands them: valid UTF-8 within the cell limit.
            std::string text = kind == data::CellKind::Text ? QString::fromUtf8(in.field()).left(data::kMaxCellText).toUtf8().toStdString() : std::string();
            // Sixteen signed bits in eighths give exact fractions from -4096 to 4095.875: 12
            // becomes 1.5.
            double n = double(std::int16_t(in.byte() << 8 | in.byte())) / 8;
            // Date cells get a value of at least 1: -1.5 becomes 2.5.
            if (kind == data::CellKind::Date || kind == data::CellKind::DateTime)
                n = std::fabs(n) + 1;
            row.emplace_back(kind, std::move(text));
            nums.push_back(n);
        }
        sheet.rows.push_back(std::move(row));
        sheet.numbers.push_back(std::move(nums));
    }
    const QString path = dir.filePath(QStringLiteral("fuzz.xls"));
    try {
        data::writeXls(sheet, path);
    } catch (const std::runtime_error&) {
        return 0;
    }
    QFile file(path);
    fuzz::check(file.open(QIODevice::ReadOnly), "the workbook exists");
    const Walk w = walk(file.readAll());
    // Empty texts and captions may be written as empty strings or left out.
    std::size_t numbers = 0;
    // Texts with content must have a record, while empty ones may or may not. One filled caption
    // and two empty texts accept one to three label records.
    std::size_t texts = 0;
    std::size_t empties = 0;
    for (const QString& caption : sheet.captions)
        (caption.isEmpty() ? empties : texts)++;
    for (const auto& row : sheet.rows) {
        for (const auto& [kind, text] : row) {
            numbers += kind == data::CellKind::Number || kind == data::CellKind::Date || kind == data::CellKind::DateTime;
            if (kind == data::CellKind::Text)
                (text.empty() ? empties : texts)++;
        }
    }
    fuzz::check(w.numbers == numbers, "one number record per number or date cell",
                std::to_string(w.numbers) + " for " + std::to_string(numbers));
    fuzz::check(w.labels >= texts && w.labels <= texts + empties, "one string cell per text",
                std::to_string(w.labels) + " for " + std::to_string(texts));
    // Captions take row 0, so three data rows end at row index 3 and the row bound is inclusive;
    // columns have no such offset.
    fuzz::check(w.maxRow <= sheet.rows.size() && w.maxCol < unsigned(columns), "cells inside the sheet");
    return 0;
}
