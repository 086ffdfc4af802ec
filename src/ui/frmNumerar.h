#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class QPushButton;
class QTreeView;

namespace bultera {

struct Objetos;
class ListAdapter;
class ImpresionDePasada;

namespace numeracion {
class Numerable;
struct ResultadoNumeracion;
}  // namespace numeracion

// What the three numbering windows share: the list of pending records with
// a tick box per row, the numbering pass of the core run on a thread and a
// connection of its own, so that the window answers while a request is out,
// a progress bar over the ticked rows and "Detener", which ends the pass once
// the request in flight is answered. The pass asks before each record
// whether its row is still ticked; a row ticked during the pass joins it.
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
    static constexpr int kIconoEnCurso = 3;  // its request is out

    // An object of the level of the window's own: what the window loads to
    // print, to show errors or warnings never meets an open editor's record.
    using NivelPropio = std::function<std::unique_ptr<numeracion::Numerable>()>;

    void btnEnviarClick();
    // "Enviar sin verificar": the selected row alone, past the checks before
    // buying, once the operator has said yes to its warnings.
    void EnviarSinVerificar1Click();
    void btnDetenerClick();
    void Errores1Click();
    bool Numerando() const { return fTrabajo != nullptr; }
    // Whether the record is in the pass under way and not done yet.
    bool EnCurso(int id) const;
    // The last pass in words: "4 numerados, 2 no enviados (avisos), …".
    QString Resumen() const;
    ~TformNumerar() override;

protected:
    // `imprimir`: whether the window offers "Imprimir Etiquetas".
    TformNumerar(Objetos& objetos, numeracion::Numerable& nivel, NivelPropio propio,
                 const char* nombre, const QString& titulo, const QString& boton,
                 const std::vector<Columna>& columnas, int columnaTracking, int columnaError,
                 bool imprimir, QWidget* parent);

    // A command of the list's context menu.
    void accion(const char* nombre, const QString& texto, void (TformNumerar::*metodo)(),
                const QKeySequence& atajo = {});
    void separador();
    // "Enviar sin verificar", after the level's own commands: never the first.
    void accionEnviarSinVerificar();
    // Once the rows are listed: every row starts with the neutral picture.
    void listado();
    ListAdapter& lista() { return *fLista; }

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    Objetos& fObjetos;

private:
    struct Trabajo;
    // A pass over `ids`; `sinVerificar` sends them past the checks before buying.
    void enviar(const std::vector<int>& ids, bool sinVerificar);
    // The pass, on its own thread: touches no widget, speaks through queued calls.
    void correr(Trabajo& t, std::vector<int> ids, bool sinVerificar, int conexiones);
    void avanzo(std::size_t hechos, std::size_t total, int id);
    void muestroProgreso(std::size_t hechos, std::size_t total);
    void termino(const numeracion::ResultadoNumeracion& r);
    void termine(std::size_t total, std::size_t sinProcesar, const QString& fallo);
    bool confirmo(int id, const std::string& motivo);
    // The question before "Enviar sin verificar": yes sends it.
    bool confirmoSinVerificar(int id);
    // The ticked rows changed: the pass under way learns it.
    void marcas();
    std::set<int> marcados() const;
    int filaDe(int id) const;

    numeracion::Numerable& fNivel;
    NivelPropio fPropio;
    std::unique_ptr<numeracion::Numerable> fNivelImpresion;  // the window's own, for printing
    ListAdapter* fLista;
    QTreeView* fVista;
    QCheckBox* chkImprimir = nullptr;
    QPushButton* btnEnviar;
    QPushButton* btnDetener;
    QProgressBar* progreso;
    QLabel* lblEstado;
    QSpinBox* spnConexiones;
    int fColumnaTracking;
    int fColumnaError;
    std::shared_ptr<Trabajo> fTrabajo;  // the pass under way
    QStringList fFallas;  // failures that ended the pass, shown when it is over
    // With "Imprimir Etiquetas": the pass's documents, gathered into jobs.
    std::unique_ptr<ImpresionDePasada> fLote;
    // The last pass, as the window saw it: the records it was given (and
    // those ticked into it), their results, and the counts of the summary.
    std::set<int> fEnLaPasada;
    std::set<int> fConResultado;
    bool fSoloElegido = false;  // "Enviar sin verificar": that one row, whatever is ticked
    struct Cuentas {
        int numerados = 0, noEnviados = 0, desmarcados = 0, conError = 0, desconocidos = 0,
            omitidos = 0, sinProcesar = 0;
    } fCuentas;
    // Ticked records of the pass not done yet (all of them for fSoloElegido).
    std::size_t porHacer() const;
};

}  // namespace bultera
