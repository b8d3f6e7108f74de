// The row store's parsers of server text: numbers, date-times and bytea as the server may
// write them, in any column; reading back never fails and never reads outside a cell.

#include "FuzzInput.h"

#include "db/RowStore.h"

#include <charconv>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    db::RowStore store({{QStringLiteral("N"), db::FieldType::Float},
                        {QStringLiteral("D"), db::FieldType::DateTime},
                        {QStringLiteral("B"), db::FieldType::Blob},
                        {QStringLiteral("T"), db::FieldType::Text}});
    store.setMonthBeforeDay(choice & 1);
    std::vector<std::string> cells;
    while (!in.empty())
        cells.push_back(in.field());
    int rows = 0;
    try {
        for (std::size_t i = 0; i + 4 <= cells.size() || (i == 0 && !cells.empty()); i += 4) {
            store.beginRow();
            for (std::size_t c = 0; c < 4; ++c) {
                const std::string& cell = i + c < cells.size() ? cells[i + c] : cells[0];
                if (cell == "\\N")
                    store.appendCell(nullptr, 0);
                else
                    store.appendCell(cell.data(), int(cell.size()));
            }
            store.endRow();
            ++rows;
        }
    } catch (const std::exception&) {
        return 0;  // refusing a malformed value is allowed; crashing is not
    }
    fuzz::check(store.rowCount() == rows, "every row stored");
    for (int r = 0; r < store.rowCount(); ++r) {
        for (int c = 0; c < 4; ++c) {
            store.value(r, c);
            store.isNull(r, c);
        }
        store.number(r, 0);
        store.number(r, 1);
        // A plain decimal number reads as the same double.
        const std::string& n = cells[std::size_t(r) * 4 < cells.size() ? std::size_t(r) * 4 : 0];
        double expected = 0;
        const auto parsed = std::from_chars(n.data(), n.data() + n.size(), expected);
        if (parsed.ec == std::errc() && parsed.ptr == n.data() + n.size() && !store.isNull(r, 0)
            && std::isfinite(expected) && n.find_first_not_of("0123456789.-") == std::string::npos)
            fuzz::check(store.number(r, 0) == expected, "a decimal number reads as itself", n);
    }
    return 0;
}
