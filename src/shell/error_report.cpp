#include "shell/error_report.h"

#include <iostream>

#include "shell/bultera_error.h"
#include "shell/ocultar_claves.h"

namespace bultera {

namespace {
ErrorReportHandler& handler() {
    static ErrorReportHandler h;
    return h;
}
}  // namespace

ErrorReportHandler SetErrorReportHandler(ErrorReportHandler h) {
    ErrorReportHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

std::string TextoDelAviso(const ErrorReport& r) {
    return "Formulario: " + r.formulario + "\n" + "Descripción: " + r.descripcion + "\n" +
           "Error: " + r.error + "\n" + "\n" + "Otros Datos: " + r.consulta;
}

void muestroAvisoDeError(const std::string& formulario, const std::string& descripcion,
                         const std::exception& error, const std::string& consulta) {
    // The statement that failed, when the engine said which: the one the
    // caller last built may be another that succeeded before it.
    const auto* db = dynamic_cast<const BulteraError*>(&error);
    const std::string& sentencia = (db && !db->statement().empty()) ? db->statement() : consulta;
    ErrorReport report{formulario, descripcion, error.what(), OcultarClaves(sentencia)};
    if (handler())
        handler()(report);
    else
        std::cerr << TextoDelAviso(report) << "\n";
}

}  // namespace bultera
