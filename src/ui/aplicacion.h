#pragma once

#include <QApplication>

namespace bultera {

// The application object: an exception that a command let escape is shown
// in one error box, and the application goes on.
class TAplicacion : public QApplication {
    Q_OBJECT
public:
    TAplicacion(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace bultera
