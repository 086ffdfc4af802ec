#pragma once

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTreeView;

namespace bultera {

struct Objetos;
struct TFalloDeEntrada;
class ComboAdapter;
class ListAdapter;

// The package editor: transport data, recipient, sender and merchandise
// lines of the shared package, each on its own tab.
class TformPaquete : public QDialog {
    Q_OBJECT
public:
    TformPaquete(Objetos& objetos, QWidget* parent = nullptr);

    // Shows the values of the shared package.
    void cargoForm();
    // "Aceptar": the checks in order, then copy and save.
    void boton1Click();
    void Ingresar1Click();  // "Agregar"
    void Modificar1Click();
    void Eliminar1Click();
    // Escape, "Cancelar" or closing: asks "¿Descartar los cambios?" first
    // when anything differs from what cargoForm showed.
    void reject() override;

private:
    // What the controls show, to tell a changed package from the one loaded.
    QStringList estado() const;
    QStringList estadoCargado;
    void FormCreate();
    // Keeps the two combos of a pair on the same catalog row.
    void emparejar(ComboAdapter* a, ComboAdapter* b);
    // The selected merchandise row, -1 when none.
    int filaMercaderia() const;
    void listarMercaderias();
    // The total value and the estimated tax, beside the merchandise.
    void muestroValorEImpuesto();
    // Shows the tab of the control with that object name and focuses it.
    void enfoco(const std::string& nombre);
    // The box of warnings: true for "Guardar igual", false for "Corregir".
    bool guardoIgual(const std::vector<TFalloDeEntrada>& avisos);

    Objetos& fObjetos;
    QTabWidget* pageControl;
    ComboAdapter* cmbModoDistribucionDescripcion;
    ComboAdapter* cmbModoDistribucionCodigo;
    QLabel* lblValorEImpuesto;
    ComboAdapter* cmbMoneda;
    ComboAdapter* cmbMonedaCod;
    ComboAdapter* cmbMetodoDePago;
    ComboAdapter* cmbRecTipoDoc;
    ComboAdapter* cmbEstadosBraDescripcion;
    ComboAdapter* cmbEstadosBraCodigo;
    ComboAdapter* cmbRemPais;
    ComboAdapter* cmbRemPaisCod;
    QLineEdit* txtFlete;
    QLineEdit* txtSeguro;
    QLineEdit* txtAlto;
    QLineEdit* txtLargo;
    QLineEdit* txtPeso;
    QLineEdit* txtAncho;
    QLineEdit* txtRecNombre;
    QLineEdit* txtRecDocumento;
    QLineEdit* txtRecDireccion;
    QLineEdit* txtRecDireccionNumero;
    QLineEdit* txtRecCodPostal;
    QLineEdit* txtRecDireccionOtrosDatos;
    QLineEdit* txtRecCiudad;
    QLineEdit* txtRecTelefono;
    QLineEdit* txtRecEMail;
    QLineEdit* txtRemNombre;
    QLineEdit* txtRemDireccion;
    QLineEdit* txtRemDireccionNumero;
    QLineEdit* txtRemCodPostal;
    QLineEdit* txtRemDireccionOtrosDatos;
    QLineEdit* txtRemCiudad;
    QLineEdit* txtRemEmail;
    QLineEdit* txtRemSitioWeb;
    ListAdapter* listaMercaderia;
};

}  // namespace bultera
