/*
 * Turns a list's selection into record ids and prints their stored documents as one batch.
 * IdsSeleccionados reads the selected rows of a ListAdapter. ImprimirSeleccion passes those ids to
 * ImprimirLote under a wait cursor, then reports the outcome in a single message box.
 */
#include "ui/impresion_lote.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTreeView>
#include <algorithm>

#include "records/Config.h"
#include "records/Objetos.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

std::vector<int> IdsSeleccionados(const ListAdapter& lista) {
    std::vector<int> filas;
    for (const QModelIndex& fila : lista.view()->selectionModel()->selectedRows())
        filas.push_back(fila.row());
    // Sorting gives the list's top-to-bottom order, not the order the rows were picked in. A row
    // at or past the model's Count is skipped.
    std::sort(filas.begin(), filas.end());
    std::vector<int> ids;
    for (int fila : filas)
        if (fila < lista.model().Count()) ids.push_back(lista.model().Item(fila).Data);
    return ids;
}

void ImprimirSeleccion(QWidget* parent, Objetos& objetos, TipoLote tipo,
                       const std::vector<int>& ids) {
    if (ids.empty()) return;
    ResultadoLote r;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard's destructor restores the cursor even when ImprimirLote throws, so a failed
        // batch never leaves the wait cursor on.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        r = ImprimirLote(objetos.dbBultera, *objetos._Configuracion, tipo, ids,
                         LeerOpcionesDeImpresion().Formato);
    }
    QString texto = aQ(r.Mensaje());
    if (!r.sinDocumento.empty())
        texto += (texto.isEmpty() ? QString() : QStringLiteral("\n")) +
                 QStringLiteral("Sin documento guardado para imprimir: %1")
                     .arg(aQ(RangosDeIds(r.sinDocumento)));
    if (texto.isEmpty()) return;  // the print dialog was cancelled
    // A warning when no job was sent, an information box otherwise.
    QMessageBox caja(r.trabajos.empty() ? QMessageBox::Warning : QMessageBox::Information,
                     QStringLiteral("Imprimir"), texto, QMessageBox::Ok, parent);
    caja.setObjectName(QStringLiteral("impresionEnviada"));
    caja.exec();
}

}  // namespace bultera
