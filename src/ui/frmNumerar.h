#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace bultera {

struct Objetos;
class ListAdapter;

namespace numeracion {
class Numerable;
class PasadaNumeracion;
struct ResultadoNumeracion;
}  // namespace numeracion

// What the three numbering windows share: the list of pending records with
// a tick box per row, the numbering pass of the core driven one record at a
// time with the event loop turning in between, a progress bar over the
// ticked rows and "Detener", which ends the pass after the record under way.
class TformNumerar : public QDialog {
    Q_OBJECT
public:
    struct Columna {
        const char* titulo;
        int ancho;
    };

    // Row pictures: ImageIndex of the list rows.
    static constexpr int kIconoNeutro = 0;
    static constexpr int kIconoNumerado = 1;
    static constexpr int kIconoFallido = 2;

    void btnEnviarClick();
    void btnDetenerClick();
    void Errores1Click();
    bool Numerando() const { return fPasada != nullptr; }

protected:
    // `imprimir`: whether the window offers "Imprimir Etiquetas".
    TformNumerar(Objetos& objetos, numeracion::Numerable& nivel, const char* nombre,
                 const QString& titulo, const QString& boton, const std::vector<Columna>& columnas,
                 int columnaTracking, int columnaError, bool imprimir, QWidget* parent);

    // A command of the list's context menu.
    void accion(const char* nombre, const QString& texto, void (TformNumerar::*metodo)(),
                const QKeySequence& atajo = {});
    void separador();
    // Once the rows are listed: every row starts with the neutral picture.
    void listado();
    ListAdapter& lista() { return *fLista; }

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    Objetos& fObjetos;

private:
    void termino(const numeracion::ResultadoNumeracion& r);
    bool confirmo(int id, const std::string& motivo);
    int filaDe(int id) const;

    numeracion::Numerable& fNivel;
    ListAdapter* fLista;
    QTreeView* fVista;
    QCheckBox* chkImprimir = nullptr;
    QPushButton* btnEnviar;
    QPushButton* btnDetener;
    QProgressBar* progreso;
    QLabel* lblEstado;
    int fColumnaTracking;
    int fColumnaError;
    numeracion::PasadaNumeracion* fPasada = nullptr;  // the pass under way
    QStringList fFallas;  // failures that ended the pass, shown when it is over
};

}  // namespace bultera
