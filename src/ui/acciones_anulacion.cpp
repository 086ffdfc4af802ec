#include "ui/acciones_anulacion.h"

#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QTreeView>

#include "records/anulacion.h"
#include "shell/Funciones.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {
// The column of the annulment's reason among the list's sub-items.
constexpr std::size_t kColumnaAnulado = 5;
}  // namespace

void AgregoAnulacion(QTreeView* vista, ListAdapter* lista, Objetos& objetos,
                     std::function<void()> refrescar) {
    lista->apagadas([](const TListItem& item) {
        return item.SubItems.size() > kColumnaAnulado && !item.SubItems[kColumnaAnulado].empty();
    });
    AccionDeLista(vista, "Anular1", QStringLiteral("Anular…"), {}, [=, &objetos] {
        const int id = lista->idSeleccionado();
        if (id == 0) return;
        bool ok = false;
        const QString motivo = QInputDialog::getText(
            vista->window(), QStringLiteral("Anular paquete"),
            QStringLiteral("El paquete %1 conserva su número y su etiqueta, pero no viajará.\n"
                           "&Motivo:")
                .arg(aQ(pongo_ceros_id(id, 8))),
            QLineEdit::Normal, {}, &ok);
        if (!ok) return;
        if (const std::string error = AnuloPaquete(objetos, id, deQ(motivo)); !error.empty()) {
            AvisoError(vista->window(), aQ(error));
            return;
        }
        refrescar();
    });
    AccionDeLista(vista, "Restituir1", QStringLiteral("Restituir"), {}, [=, &objetos] {
        const int id = lista->idSeleccionado();
        if (id == 0) return;
        if (const std::string error = RestituyoPaquete(objetos, id); !error.empty()) {
            AvisoError(vista->window(), aQ(error));
            return;
        }
        refrescar();
    });
}

}  // namespace bultera
