#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>

class QWidget;

#include <ostream>

// Test messages show a QString as its text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace bultera::test {

// Runs `accion` on the next modal window that opens (one that is not open
// yet), as soon as it shows; a test calls this right before the command
// that opens the window. Fails the test when none opens within a few
// seconds, unless the watcher it returns is deleted first.
QPointer<QTimer> AlAbrirseModal(std::function<void(QWidget*)> accion);

// Answers the next message box with its default button (or Escape) and
// gives back its text into `texto` (its informative text after a line break
// when it has one).
void ResponderMensaje(QString* texto);

// Presses the button of a window found by its object name.
void Pulsar(QWidget* ventana, const char* boton);

// Writes the window as a PNG into the build folder's screenshots, for people
// to look at.
void Captura(QWidget* ventana, const std::string& nombre);

// The top-level windows still shown: a test must leave none behind.
int VentanasAbiertas();

// A one-page PDF the size of a 10 x 15 cm label, `texto` written inside a
// frame, in Base64 as the service returns documents: what a viewer test
// shows (a page with nothing on it would look like a viewer that failed).
std::string DocumentoPdfBase64(const std::string& texto);

}  // namespace bultera::test
