#include "app/cli/cli_printer_dialog.h"

#include "data/db_error.h"

namespace bultera::cli {

std::optional<std::string> DialogoImpresoraCli::ElegirImpresora(const std::string& titulo) {
    if (impresora_ && !impresora_->empty()) return impresora_;
    throw BulteraError("No hay una impresora configurada e instalada para imprimir " + titulo +
                       ": indíquela con --impresora NOMBRE (lpstat -e lista las instaladas)");
}

}  // namespace bultera::cli
