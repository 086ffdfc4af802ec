#pragma once

#include <vector>

#include "records/lote_impresion.h"

class QWidget;

namespace bultera {

struct Objetos;
class ListAdapter;

// The ids of the list's selected rows, in the list's order.
std::vector<int> IdsSeleccionados(const ListAdapter& lista);

// The stored documents of `ids` as one print job, in the format of the
// settings, on the kind's printer (or the one chosen in the print dialog);
// the operator is told what was sent, or what did not print.
void ImprimirSeleccion(QWidget* parent, Objetos& objetos, TipoLote tipo,
                       const std::vector<int>& ids);

}  // namespace bultera
