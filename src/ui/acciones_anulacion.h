#pragma once

#include <functional>

class QTreeView;

namespace bultera {

class ListAdapter;
struct Objetos;

// The package list's "Anular…" and "Restituir": the first asks for the
// reason. Both go through the same core calls as `bultera-cli anular` and
// `restituir`; a refusal (a parcel in a bag, one not annulled) is shown, and
// `refrescar` runs after a change. Annulled rows are drawn greyed, their
// reason in the last column.
void AgregoAnulacion(QTreeView* vista, ListAdapter* lista, Objetos& objetos,
                     std::function<void()> refrescar);

}  // namespace bultera
