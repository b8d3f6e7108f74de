#pragma once

// Rows built straight into a RowStore, as the server's text forms, for tests that need no
// database.

#include "db/RowStore.h"

#include <optional>
#include <string>
#include <vector>

namespace uitest {

using Cell = std::optional<std::string>;  // std::nullopt is NULL

inline db::RowStore makeStore(std::vector<db::RowStore::ColumnInfo> columns, const std::vector<std::vector<Cell>>& rows)
{
    db::RowStore store(std::move(columns));
    for (const auto& row : rows) {
        store.beginRow();
        for (const Cell& cell : row) {
            if (cell)
                store.appendCell(cell->data(), static_cast<int>(cell->size()));
            else
                store.appendCell(nullptr, 0);
        }
        store.endRow();
    }
    return store;
}

} // namespace uitest
