#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/field.h"
#include "data/field_type.h"

namespace bultera {

// One column definition of an in-memory table.
struct TMemColumn {
    std::string name;
    TFieldType type = TFieldType::ftString;
    int size = 0;  // the length of a text column; 0 when unknown
};

// One row: a text per column, nullopt for NULL.
using TMemRow = std::vector<std::optional<std::string>>;

// A small in-memory table: column definitions, rows of texts and a cursor.
// The remote data mode loads its answers into one (TWebDataSet) and the query
// object copies results into one (copio_a_memTable). The definitions and rows
// are plain members so that a loader can fill them; the cursor operations
// need the table open. Values are kept as the text they came as.
class TMemTable {
public:
    using Column = TMemColumn;

    std::vector<TMemColumn> columns;
    std::vector<TMemRow> rows;
    std::size_t position = 0;  // the current row; rows.size() at the end

    // No columns, no rows, closed.
    void Clear();
    // Adds a column definition; raises BulteraError while the table is open.
    void AddField(const std::string& name, TFieldType type = TFieldType::ftString, int size = 0);

    // Opens the table on its first row (the rows it holds stay).
    void Open();
    // Closes it; an in-memory table drops its rows on closing and keeps its
    // column definitions.
    void Close();
    bool Active() const { return active_; }

    bool Eof() const { return !active_ || position >= rows.size(); }
    void First() { position = 0; }
    void Next() {
        if (position < rows.size()) ++position;
    }
    int RecordCount() const { return static_cast<int>(rows.size()); }
    int FieldCount() const { return static_cast<int>(columns.size()); }

    // The field of the current row; names match without regard to case. A
    // missing field, or a closed table, raises DbError; at the end every
    // field reads as NULL.
    TField FieldByName(const std::string& name) const;
    TField Field(int index) const;

    // Adds a row at the end and makes it the current one. A row shorter than
    // the definitions is filled with NULL, a longer one cut. Raises
    // BulteraError on a closed table.
    void Append(TMemRow row);

private:
    bool active_ = false;
};

}  // namespace bultera
