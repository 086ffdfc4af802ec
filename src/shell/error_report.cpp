#include "shell/error_report.h"

#include <iostream>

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
    ErrorReport report{formulario, descripcion, error.what(), consulta};
    if (handler())
        handler()(report);
    else
        std::cerr << TextoDelAviso(report) << "\n";
}

}  // namespace bultera
