#pragma once

#include <functional>
#include <string>

namespace bultera {

// What the error report window shows about a failed save.
struct ErrorReport {
    std::string formulario;
    std::string descripcion;
    std::string error;
    std::string consulta;
};

using ErrorReportHandler = std::function<void(const ErrorReport&)>;

// Installs who shows error reports: the GUI's report window, the CLI's
// stderr. Returns the previous handler. With none installed, reports go to stderr.
ErrorReportHandler SetErrorReportHandler(ErrorReportHandler handler);

// Reports a failure with the form, a description, the error caught and the
// statement that failed: the DbError's own statement when it carries one,
// else `consulta`. Passwords in it are hidden (OcultarClaves).
void muestroAvisoDeError(const std::string& formulario, const std::string& descripcion,
                         const std::exception& error, const std::string& consulta);

// The five lines of the report window.
std::string TextoDelAviso(const ErrorReport& report);

}  // namespace bultera
