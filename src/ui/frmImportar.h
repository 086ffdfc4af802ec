#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "records/importacion.h"
#include "shell/hoja_calculo.h"

class QAction;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace bultera {

struct Objetos;
class ListAdapter;

// Creates many packages at once from spreadsheet rows: pasted from the
// clipboard or read from a file, checked against the common sender at the
// top, and saved by "Guardar". Rows gather across pastes until they are saved
// or the window is closed.
class TFormImportar : public QDialog {
    Q_OBJECT
public:
    TFormImportar(Objetos& objetos, QWidget* parent = nullptr);
    ~TFormImportar() override;

    void Pegar1Click();         // "Pegar": the clipboard's text
    void AbrirArchivo1Click();  // "Abrir archivo…": asks for the file
    // Reads a spreadsheet file (.xlsx, .csv or tab-separated text).
    void AbrirArchivo(const QString& ruta);
    void BitBtn1Click();  // "Guardar"
    void PlantillaClick();  // "Plantilla…": asks where
    // Writes the empty template (.xlsx or .tsv by the name's ending).
    void GuardarPlantilla(const QString& ruta);
    void GuardarErroresClick();  // "Guardar filas con error…": asks where
    // Writes the rows the last "Guardar" refused, to import once fixed.
    void GuardarErrores(const QString& ruta);
    void ColumnasClick();  // "Columnas…": the match field by field, with a preview
    // Reads the last rows again with another match.
    void ReleerCon(const TPerfilHoja& perfil);
    void GuardarPerfilClick();  // "Guardar como perfil…": asks the name
    // Saves how the last title row was read as a profile of that name.
    void GuardarPerfil(const QString& nombre);

    // Closing is refused while rows are read or saved.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void Listar_Paquetes();
    // Reads rows with the sender group as it stands, then shows the group
    // (the first row carrying a sender may have filled it) and the list. A
    // read that fails leaves rows and group as they were.
    int leo(const std::function<int(TEmisor&, const TAvanceImportacion&)>& lectura);
    TEmisor emisor() const;
    // The country code of what the country box shows or holds typed ("UY —
    // Uruguay", "UY", "urug"): an item it names alone; empty when none.
    std::string paisElegido() const;
    void cargoPaises();
    void cargoModos();
    void cargoPerfiles();
    // The profile chosen in the "Perfil" box goes to the import.
    void elijoPerfil();
    void muestroEmisor(const TEmisor& e);
    QWidget* controlDe(TCampoEmisor campo) const;
    // The outcome of "Guardar": how many were saved, which rows were not.
    void informo(const TResultadoImportacion& r);
    // "Guardar filas con error…" while some row was refused; "Guardar como
    // perfil…" once a title row was read.
    void actualizoBotones();
    // Which column went to which field, above the list.
    void muestroCorrespondencia();
    // The progress bar's callback; lets the window repaint.
    TAvanceImportacion avance();

    class Trabajando;

    Objetos& fObjetos;
    std::unique_ptr<TImportacion> fImportacion;
    bool fTrabajando = false;

    QGroupBox* grpEmisor;
    QLineEdit* emisor_nombre;
    QLineEdit* emisor_direccion;
    QLineEdit* emisor_ciudad;
    QLineEdit* emisor_email;
    QLineEdit* emisor_web;
    QLineEdit* emisor_codigopostal;
    QLineEdit* emisor_estado;
    QComboBox* cmbRemPaisCod;
    QComboBox* cmbModo;
    QComboBox* cmbPerfil;
    QPushButton* btnGuardarErrores;
    QPushButton* btnGuardarPerfil;
    QPushButton* btnColumnas;
    QLabel* lblCorrespondencia;
    // The last rows read (pasted or from a file) and where they start in
    // the collection, to read them again with another match.
    TFilasHoja fUltimas;
    int fDesdeUltimas = 0;
    ListAdapter* lista;
    QAction* Pegar1;
    QAction* AbrirArchivo1;
    QPushButton* btnPegar;
    QPushButton* btnAbrirArchivo;
    QPushButton* btnPlantilla;
    QDialogButtonBox* botones;
    QProgressBar* bar;
};

}  // namespace bultera
