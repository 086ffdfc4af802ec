#pragma once

#include <QString>
#include <exception>
#include <functional>

class QAction;
class QDate;
class QDateEdit;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QKeySequence;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace bultera {

// The error message box: the error icon and one "OK" button; returns when
// the operator closes it.
void AvisoError(QWidget* parent, const QString& s);

// The one box for an error that ended an operator's command: a Spanish
// summary, with the engine's message and the statement as details.
void MostrarExcepcion(QWidget* parent, const std::exception& error);

// Runs one command of a window. An exception that escapes it is shown with
// MostrarExcepcion and the application goes on: Qt must never see it.
void Comando(QWidget* parent, const std::function<void()>& accion);

// Paints a box that must be filled, as every editor marks them, and tells
// a screen reader the same.
void MarcarObligatorio(QWidget* control);

// A label and its input on one row of a grid: the label is the input's buddy
// (its accessible name is the label's text, Alt+letter reaches it), the hint
// becomes the tooltip. Returns the label.
QLabel* Fila(QGridLayout* grid, int fila, int columna, const QString& texto, QWidget* control,
             const QString& ayuda = {}, int extension = 1);

// A named text box with a maximum length (0: none), marked when required.
QLineEdit* CajaDeTexto(QWidget* parent, const char* nombre, int largoMaximo = 0,
                       bool obligatorio = false);

// A named date picker with a calendar, showing dd/MM/yyyy.
QDateEdit* SelectorDeFecha(QWidget* parent, const char* nombre, const QDate& valor);

// "Aceptar" and "Cancelar" for the bottom of a dialog, named as the window
// names them. "Aceptar" runs `aceptar` through the command guard (which
// closes the dialog when all went well); "Cancelar" closes it, nothing done.
QDialogButtonBox* BotonesAceptarCancelar(QDialog* dialogo, const char* nombreAceptar,
                                         const char* nombreCancelar,
                                         const std::function<void()>& aceptar);

// The flat "Buscar" button with the magnifier of the list windows, the
// dialog's default button (Enter in a filter searches); it runs `buscar`
// through the command guard.
QPushButton* BotonBuscar(QWidget* ventana, const char* nombre, const std::function<void()>& buscar);

// A command of a list's context menu, also reached by its shortcut while the
// list has the focus; it runs through the command guard.
QAction* AccionDeLista(QWidget* lista, const char* nombre, const QString& texto,
                       const QKeySequence& atajo, const std::function<void()>& accion);

}  // namespace bultera
