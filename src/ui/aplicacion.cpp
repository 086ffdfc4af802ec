#include "ui/aplicacion.h"

#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/ui_comun.h"

namespace bultera {

TAplicacion::TAplicacion(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Bultera"));
    setOrganizationName(QStringLiteral("Quenlor"));
    setDesktopFileName(QStringLiteral("bultera"));
    setWindowIcon(QIcon(QStringLiteral(":/iconos/bultera.svg")));
    // Qt's own dialogs (printing, files) in Spanish, like the rest.
    auto* traduccion = new QTranslator(this);
    if (traduccion->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(traduccion);
}

bool TAplicacion::notify(QObject* receiver, QEvent* event) {
    // An Alt letter that no caption of the window takes reaches the focused
    // control as a key press; a combo would take it for the first letter of
    // an item and change its value. Alt with the arrows still opens it.
    if (event->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        const auto* combo = qobject_cast<QComboBox*>(receiver);
        if (combo && !combo->isEditable() && (tecla->modifiers() & Qt::AltModifier) &&
            !tecla->text().isEmpty() && tecla->key() != Qt::Key_Up && tecla->key() != Qt::Key_Down)
            return true;
    }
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
