#pragma once

#include <QMainWindow>

namespace bultera {

struct Objetos;

// The main window: toolbar and menu with every command, the version in the
// status bar. Each command opens its window modally and destroys it when it
// closes.
class TformPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TformPrincipal(QWidget* parent = nullptr);

    // The shared objects the commands work on; set once the database is open.
    void setObjetos(Objetos& objetos) { fObjetos = &objetos; }

    void menNuevoPaqueteClick();
    void btnParticularClick();
    void btnEnviarClick();
    void ToolButton4Click();
    void ToolButton7Click();
    void ToolButton6Click();
    void ToolButton3Click();
    void ToolButton8Click();
    void ToolButton9Click();
    void ImportarXLS1Click();
    void Configuracion1Click();
    // A consistent copy of the database, where the operator says.
    void Respaldar1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs a command through the error guard; does nothing before start-up ends.
    void comando(void (TformPrincipal::*accion)());

    Objetos* fObjetos = nullptr;
    bool fCentrada = false;
};

}  // namespace bultera
