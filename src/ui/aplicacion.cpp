#include "ui/aplicacion.h"

#include <QIcon>

#include "ui/ui_comun.h"

namespace bultera {

TAplicacion::TAplicacion(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Bultera"));
    setOrganizationName(QStringLiteral("Quenlor"));
    setDesktopFileName(QStringLiteral("bultera"));
    setWindowIcon(QIcon(QStringLiteral(":/iconos/bultera.svg")));
}

bool TAplicacion::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        MostrarExcepcion(nullptr, e);
    } catch (...) {
        const std::runtime_error desconocido("error desconocido");
        MostrarExcepcion(nullptr, desconocido);
    }
    return false;
}

}  // namespace bultera
