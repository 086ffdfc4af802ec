#include "data/mem_table.h"

#include "data/db_error.h"
#include "shell/text_utils.h"

namespace bultera {

void TMemTable::Clear() {
    columns.clear();
    rows.clear();
    position = 0;
    active_ = false;
}

void TMemTable::AddField(const std::string& name, TFieldType type, int size) {
    if (active_) throw BulteraError("No se pueden definir columnas con la tabla abierta: " + name);
    columns.push_back({name, type, size});
}

void TMemTable::Open() {
    active_ = true;
    position = 0;
}

void TMemTable::Close() {
    active_ = false;
    rows.clear();
    position = 0;
}

TField TMemTable::Field(int index) const {
    if (!active_) throw DbError("La tabla en memoria no está abierta");
    if (index < 0 || index >= FieldCount()) throw DbError("Campo fuera de rango");
    const auto i = static_cast<std::size_t>(index);
    if (Eof()) return TField(columns[i].name, std::nullopt);
    const TMemRow& row = rows[position];
    return TField(columns[i].name, i < row.size() ? row[i] : std::nullopt);
}

TField TMemTable::FieldByName(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (SameText(columns[i].name, name)) return Field(static_cast<int>(i));
    if (!active_) throw DbError("La tabla en memoria no está abierta");
    throw DbError("No se encontró el campo '" + name + "' en la tabla en memoria");
}

void TMemTable::Append(TMemRow row) {
    if (!active_) throw BulteraError("No se pueden agregar filas a una tabla en memoria cerrada");
    row.resize(columns.size());
    rows.push_back(std::move(row));
    position = rows.size() - 1;
}

}  // namespace bultera
