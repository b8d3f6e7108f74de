#include "data/BiffWriter.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace data {

namespace {

constexpr int kMaxDataRows = 65535;   // 65,536 rows a sheet, one of them the header
constexpr int kMaxColumns = 256;
constexpr std::size_t kMaxRecordData = 8224;
// A version-3 compound file addresses a stream of at most 2 GiB.
constexpr std::uint64_t kMaxStreamBytes = 0x80000000u;
// Globals besides the shared strings and the columns' formats: fonts, XFs, the sheet's entry;
// well under this.
constexpr std::uint64_t kGlobalsAllowance = 4096;

[[noreturn]] void tooLarge()
{
    throw std::runtime_error("A planilha passa de 2 GB, o máximo do formato XLS; exporte em XLSX.");
}

// Cell formats (XF indexes): 15 style XFs come first, as Excel expects, then the plain cell,
// the bold header, and one for each number format code the columns use.
constexpr std::uint16_t kXfGeneral = 15;
constexpr std::uint16_t kXfHeader = 16;
constexpr std::uint16_t kXfFirstCoded = 17;
constexpr std::uint16_t kFirstFormat = 164;   // the built-in formats take the indexes below

class Bytes {
public:
    void u8(std::uint8_t v) { m_data.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<std::uint32_t>(bits));
        u32(static_cast<std::uint32_t>(bits >> 32));
    }
    void utf16(const QString& s)
    {
        for (QChar ch : s)
            u16(ch.unicode());
    }
    void zeros(std::size_t n) { m_data.append(n, '\0'); }
    void append(const std::string& bytes) { m_data += bytes; }
    std::size_t size() const { return m_data.size(); }
    std::string& data() { return m_data; }
    const std::string& data() const { return m_data; }
    void patch32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_data[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

private:
    std::string m_data;
};

void record(Bytes& out, std::uint16_t type, const Bytes& body)
{
    out.u16(type);
    out.u16(static_cast<std::uint16_t>(body.size()));
    out.append(body.data());
}

void bof(Bytes& out, std::uint16_t kind)
{
    Bytes b;
    b.u16(0x0600);   // BIFF8
    b.u16(kind);
    b.u16(0x0DBB);   // build
    b.u16(0x07CC);   // year
    b.u32(0);
    b.u32(0x06);
    record(out, 0x0809, b);
}

void eof(Bytes& out)
{
    out.u16(0x000A);
    out.u16(0);
}

void font(Bytes& out, bool bold)
{
    Bytes b;
    b.u16(200);                  // 10 pt
    b.u16(bold ? 0x0001 : 0);    // the old bold flag, which some readers still go by
    b.u16(0x7FFF);               // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    const QString name = QStringLiteral("Arial");
    b.u8(static_cast<std::uint8_t>(name.size()));
    b.u8(1);
    b.utf16(name);
    record(out, 0x0031, b);
}

void format(Bytes& out, std::uint16_t index, const QString& code)
{
    Bytes b;
    b.u16(index);
    b.u16(static_cast<std::uint16_t>(code.size()));
    b.u8(1);
    b.utf16(code);
    record(out, 0x041E, b);
}

void xf(Bytes& out, std::uint16_t fontIndex, std::uint16_t formatIndex, bool style)
{
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(style ? 0xFFF5 : 0x0001);   // style: locked, no parent; cell: locked, parent XF 0
    b.u8(0x20);                       // bottom aligned
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0x00 : 0xF8);        // which attributes a cell XF sets itself
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);                    // default pattern colours
    record(out, 0x00E0, b);
}

// Shared strings: unique texts in order of first use, written as SST with CONTINUE records.
class StringTable {
public:
    std::uint32_t index(const QString& s)
    {
        ++m_total;
        const auto it = m_index.constFind(s);
        if (it != m_index.constEnd())
            return *it;
        const auto i = static_cast<std::uint32_t>(m_strings.size());
        m_index.insert(s, i);
        m_strings.push_back(s);
        m_bytes += 3 + 2 * std::uint64_t(s.size());
        return i;
    }

    // Bytes of the SST and its CONTINUE records, from above: each record adds a header and
    // may repeat a string's flags.
    std::uint64_t bytes() const { return 12 + m_bytes + (m_bytes / (kMaxRecordData - 8) + 1) * 5; }

    void write(Bytes& out) const
    {
        std::uint16_t type = 0x00FC;
        Bytes body;
        body.u32(m_total);
        body.u32(static_cast<std::uint32_t>(m_strings.size()));
        auto flush = [&] {
            record(out, type, body);
            body = Bytes();
            type = 0x003C;   // CONTINUE
        };
        for (const QString& s : m_strings) {
            // The string's header (count and flags) never splits; its characters may, and each
            // CONTINUE that carries the rest starts with the flags again.
            if (body.size() + 3 + 2 > kMaxRecordData)
                flush();
            body.u16(static_cast<std::uint16_t>(s.size()));
            body.u8(1);
            qsizetype at = 0;
            while (at < s.size()) {
                std::size_t room = (kMaxRecordData - body.size()) / 2;
                if (room == 0) {
                    flush();
                    body.u8(1);
                    room = (kMaxRecordData - body.size()) / 2;
                }
                const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(room), s.size() - at);
                for (qsizetype i = at; i < at + n; ++i)
                    body.u16(s[i].unicode());
                at += n;
            }
        }
        record(out, type, body);
    }

private:
    QHash<QString, std::uint32_t> m_index;
    std::vector<QString> m_strings;
    std::uint32_t m_total = 0;
    std::uint64_t m_bytes = 0;
};

// The columns' widths and the cell format each number, date and date-time cell takes; the
// distinct format codes become FORMAT records and XFs of their own.
class ColumnLooks {
public:
    ColumnLooks(const SheetSource& source, int columns)
    {
        for (int c = 0; c < columns; ++c) {
            const SheetColumn look = source.column(c);
            m_widths.push_back(look.width);
            std::array<std::uint16_t, 3> xfs{};
            const CellKind kinds[] = {CellKind::Number, CellKind::Date, CellKind::DateTime};
            for (std::size_t k = 0; k < 3; ++k) {
                const QString code = cellFormat(look, kinds[k]);
                xfs[k] = code.isEmpty() ? kXfGeneral : xfOf(code);
            }
            m_xfs.push_back(xfs);
        }
    }

    std::uint16_t xf(int column, CellKind kind) const
    {
        const auto& xfs = m_xfs[static_cast<std::size_t>(column)];
        return kind == CellKind::Number ? xfs[0] : kind == CellKind::Date ? xfs[1] : xfs[2];
    }
    double width(int column) const { return m_widths[static_cast<std::size_t>(column)]; }
    const std::vector<QString>& codes() const { return m_codes; }   // FORMAT kFirstFormat on
    // Bytes of their FORMAT and XF records.
    std::uint64_t bytes() const { return m_bytes; }

private:
    std::uint16_t xfOf(const QString& code)
    {
        const auto it = m_index.constFind(code);
        if (it != m_index.constEnd())
            return *it;
        const auto xfIndex = static_cast<std::uint16_t>(kXfFirstCoded + m_codes.size());
        m_index.insert(code, xfIndex);
        m_codes.push_back(code);
        m_bytes += 9 + 2 * std::uint64_t(code.size()) + 24;
        return xfIndex;
    }

    std::vector<double> m_widths;
    std::vector<std::array<std::uint16_t, 3>> m_xfs;
    QHash<QString, std::uint16_t> m_index;
    std::vector<QString> m_codes;
    std::uint64_t m_bytes = 0;
};

// A width in digits as the sheet stores it, in 1/256 of a digit with the cell's padding
// included, the way the .xlsx writer stores the same width (a 7-pixel digit, 5 pixels of padding).
std::uint16_t storedWidth(double digits)
{
    digits = std::min(digits, kMaxColumnWidth);
    const double pixels = digits < 1 ? std::floor(digits * 12 + 0.5) : std::floor(digits * 7 + 0.5) + 5;
    return static_cast<std::uint16_t>(std::floor(pixels / 7 * 256));
}

void cellHeader(Bytes& b, int row, int column, std::uint16_t xfIndex)
{
    b.u16(static_cast<std::uint16_t>(row));
    b.u16(static_cast<std::uint16_t>(column));
    b.u16(xfIndex);
}

void writeSheet(SheetSource& source, const QStringList& header, const ColumnLooks& looks, StringTable& strings,
                Bytes& out, std::uint64_t maxBytes)
{
    const int rows = source.rowCount();
    const int columns = static_cast<int>(header.size());
    bof(out, 0x0010);
    for (int c = 0; c < columns; ++c) {
        if (looks.width(c) <= 0)
            continue;
        Bytes b;   // COLINFO: first and last column, width, the column's XF, options
        b.u16(static_cast<std::uint16_t>(c));
        b.u16(static_cast<std::uint16_t>(c));
        b.u16(storedWidth(looks.width(c)));
        b.u16(kXfGeneral);
        b.u16(0x0002);
        b.u16(0);
        record(out, 0x007D, b);
    }
    {
        Bytes b;   // DIMENSIONS: first row, last row + 1, first column, last column + 1
        b.u32(0);
        b.u32(static_cast<std::uint32_t>(columns > 0 ? rows + 1 : 0));
        b.u16(0);
        b.u16(static_cast<std::uint16_t>(columns));
        b.u16(0);
        record(out, 0x0200, b);
    }
    auto label = [&](int row, int column, std::uint16_t xfIndex, const QString& text) {
        Bytes b;
        cellHeader(b, row, column, xfIndex);
        b.u32(strings.index(text));
        record(out, 0x00FD, b);
    };
    for (int c = 0; c < columns; ++c)
        label(0, c, kXfHeader, header[c].left(kMaxCellText));
    double number = 0;
    std::string_view text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const CellKind kind = source.cell(r, c, number, text);
            if (kind == CellKind::Text) {
                label(r + 1, c, kXfGeneral,
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
                continue;
            }
            Bytes b;
            if (kind == CellKind::Empty) {
                cellHeader(b, r + 1, c, kXfGeneral);
                record(out, 0x0201, b);   // BLANK
                continue;
            }
            cellHeader(b, r + 1, c, looks.xf(c, kind));
            b.f64(number);
            record(out, 0x0203, b);       // NUMBER
        }
        // Refused while building, long before the workbook would be held whole in memory.
        if (out.size() + strings.bytes() + looks.bytes() + kGlobalsAllowance > maxBytes)
            tooLarge();
    }
    {
        Bytes b;   // WINDOW2: grid lines, headers, zeros, selected sheet, panes frozen
        b.u16(0x07BE);
        b.u16(0);
        b.u16(0);
        b.u32(64);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        record(out, 0x023E, b);
    }
    {
        Bytes b;   // PANE: the header row frozen above the rest, the lower pane active
        b.u16(0);
        b.u16(1);
        b.u16(1);
        b.u16(0);
        b.u8(2);
        b.u8(0);
        record(out, 0x0041, b);
    }
    {
        Bytes b;   // SELECTION in the lower pane: A2
        b.u8(2);
        b.u16(1);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(1);
        b.u16(1);
        b.u8(0);
        b.u8(0);
        record(out, 0x001D, b);
    }
    eof(out);
}

// The Workbook stream: globals (formats, the sheet's entry, shared strings), then the sheet.
std::string workbookStream(SheetSource& source, std::uint64_t maxBytes)
{
    const QStringList header = source.header();
    const ColumnLooks looks(source, static_cast<int>(header.size()));
    StringTable strings;
    Bytes sheet;
    writeSheet(source, header, looks, strings, sheet, maxBytes);

    Bytes g;
    bof(g, 0x0005);
    {
        Bytes b;
        b.u16(1200);   // CODEPAGE: UTF-16
        record(g, 0x0042, b);
    }
    {
        Bytes b;       // WINDOW1
        b.u16(0);
        b.u16(0);
        b.u16(0x3000);
        b.u16(0x2000);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(0x0258);
        record(g, 0x003D, b);
    }
    {
        Bytes b;       // DATEMODE: 1900 system
        b.u16(0);
        record(g, 0x0022, b);
    }
    // Font 4 does not exist in BIFF: indexes 0-3 then 5 on; the bold font is index 5.
    for (int i = 0; i < 4; ++i)
        font(g, false);
    font(g, true);
    const std::vector<QString>& codes = looks.codes();
    for (std::size_t i = 0; i < codes.size(); ++i)
        format(g, static_cast<std::uint16_t>(kFirstFormat + i), codes[i]);
    for (int i = 0; i < 15; ++i)
        xf(g, 0, 0, true);
    xf(g, 0, 0, false);
    xf(g, 5, 0, false);
    for (std::size_t i = 0; i < codes.size(); ++i)
        xf(g, 0, static_cast<std::uint16_t>(kFirstFormat + i), false);
    {
        Bytes b;       // STYLE: the built-in Normal style on XF 0
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(g, 0x0293, b);
    }
    std::size_t sheetOffsetAt = 0;
    {
        const QString name = QStringLiteral("Planilha1");
        Bytes b;       // BOUNDSHEET; the sheet's offset is patched below
        b.u32(0);
        b.u8(0);
        b.u8(0);
        b.u8(static_cast<std::uint8_t>(name.size()));
        b.u8(1);
        b.utf16(name);
        sheetOffsetAt = g.size() + 4;
        record(g, 0x0085, b);
    }
    strings.write(g);
    eof(g);
    g.patch32(sheetOffsetAt, static_cast<std::uint32_t>(g.size()));
    g.append(sheet.data());
    if (g.size() > maxBytes)
        tooLarge();
    return std::move(g.data());
}

// A compound file (version 3, 512-byte sectors) holding the one Workbook stream.
std::string compoundFile(std::string stream)
{
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
    constexpr std::size_t kSector = 512;
    // Streams under 4096 bytes would go to the mini stream; padding keeps it in plain sectors.
    if (stream.size() < 4096)
        stream.append(4096 - stream.size(), '\0');
    const std::size_t streamBytes = stream.size();
    stream.append((kSector - stream.size() % kSector) % kSector, '\0');
    const std::uint32_t streamSectors = static_cast<std::uint32_t>(stream.size() / kSector);
    const std::uint32_t dirSector = streamSectors;
    std::uint32_t fatSectors = 1, difatSectors = 0;
    for (;;) {
        const std::uint32_t total = streamSectors + 1 + fatSectors + difatSectors;
        const std::uint32_t needFat = (total + 127) / 128;
        const std::uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fatSectors;

    Bytes out;
    // Header
    for (std::uint8_t b : {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})
        out.u8(b);
    out.zeros(16);
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9);
    out.u16(6);
    out.zeros(6);
    out.u32(0);
    out.u32(fatSectors);
    out.u32(dirSector);
    out.u32(0);
    out.u32(4096);
    out.u32(kEnd);
    out.u32(0);
    out.u32(difatSectors ? firstDifat : kEnd);
    out.u32(difatSectors);
    for (std::uint32_t i = 0; i < 109; ++i)
        out.u32(i < fatSectors ? firstFat + i : kFree);
    out.append(stream);
    // Directory: root, Workbook, two unused entries
    auto entry = [&out](const QString& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                        std::uint32_t size) {
        const std::size_t at = out.size();
        out.utf16(name);
        out.zeros(64 - (out.size() - at));
        out.u16(static_cast<std::uint16_t>(name.isEmpty() ? 0 : (name.size() + 1) * 2));
        out.u8(type);
        out.u8(type ? 1 : 0);   // black
        out.u32(kFree);
        out.u32(kFree);
        out.u32(child);
        out.zeros(16 + 4 + 8 + 8);
        out.u32(start);
        out.u32(size);
        out.u32(0);
    };
    entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    entry(QStringLiteral("Workbook"), 2, kFree, 0, static_cast<std::uint32_t>(streamBytes));
    entry(QString(), 0, kFree, 0, 0);
    entry(QString(), 0, kFree, 0, 0);
    // FAT
    const std::uint32_t fatEntries = fatSectors * 128;
    for (std::uint32_t s = 0; s < fatEntries; ++s) {
        std::uint32_t v = kFree;
        if (s < streamSectors)
            v = s + 1 < streamSectors ? s + 1 : kEnd;
        else if (s == dirSector)
            v = kEnd;
        else if (s >= firstFat && s < firstDifat)
            v = kFatSect;
        else if (s >= firstDifat && s < firstDifat + difatSectors)
            v = kDifSect;
        out.u32(v);
    }
    // DIFAT sectors: the FAT sectors past the header's 109, 127 a sector, then the next one
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t f = 109 + d * 127 + i;
            out.u32(f < fatSectors ? firstFat + f : kFree);
        }
        out.u32(d + 1 < difatSectors ? firstDifat + d + 1 : kEnd);
    }
    return std::move(out.data());
}

} // namespace

void writeXls(SheetSource& source, const QString& path)
{
    writeXls(source, path, kMaxStreamBytes);
}

void writeXls(SheetSource& source, const QString& path, std::uint64_t maxBytes)
{
    maxBytes = std::min(maxBytes, kMaxStreamBytes);
    if (source.rowCount() > kMaxDataRows)
        throw std::runtime_error("O grid tem linhas demais para o formato XLS (máximo de 65.535); "
                                 "exporte em XLSX.");
    if (source.header().size() > kMaxColumns)
        throw std::runtime_error("O grid tem colunas demais para o formato XLS (máximo de 256); exporte em XLSX.");
    const std::string file = compoundFile(workbookStream(source, maxBytes));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(file.data(), static_cast<qint64>(file.size())) != static_cast<qint64>(file.size())
        // The write may sit in the device's buffer: a full disk shows only when it is flushed,
        // and commit() would rename a cut file over the earlier one.
        || !out.flush() || !out.commit())
        throw std::runtime_error("Falha ao gravar o arquivo " + path.toStdString() + ": "
                                 + out.errorString().toStdString());
}

} // namespace data
