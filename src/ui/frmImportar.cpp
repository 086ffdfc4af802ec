#include "ui/frmImportar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "records/Objetos.h"
#include "records/importacion_columnas.h"
#include "records/paises.h"
#include "shell/Funciones.h"
#include "shell/hoja_calculo.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

const QString kTitulo = QStringLiteral("Importar datos desde Excel");

// Failed rows named one by one in the message; the rest go to its details.
constexpr int kFallidasALaVista = 10;

QString primeraLinea(const std::string& texto) {
    const QString t = aQ(texto).trimmed();
    const qsizetype corte = t.indexOf(QLatin1Char('\n'));
    return corte < 0 ? t : t.left(corte).trimmed();
}

QString paquetes(int n) {
    return n == 1 ? QStringLiteral("1 paquete") : QStringLiteral("%1 paquetes").arg(n);
}

}  // namespace

// While rows are read or saved: the progress bar shows, and every control
// that could start another command or change the sender is disabled, since
// the window repaints (and so handles events) between lines and groups.
class TFormImportar::Trabajando {
public:
    explicit Trabajando(TFormImportar& w) : w_(w), foco_(QApplication::focusWidget()) {
        w_.fTrabajando = true;
        for (QWidget* c : controles()) c->setEnabled(false);
        w_.Pegar1->setEnabled(false);
        w_.AbrirArchivo1->setEnabled(false);
        w_.bar->setValue(0);
        w_.bar->show();
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~Trabajando() {
        QApplication::restoreOverrideCursor();
        w_.bar->hide();
        for (QWidget* c : controles()) c->setEnabled(true);
        w_.Pegar1->setEnabled(true);
        w_.AbrirArchivo1->setEnabled(true);
        if (foco_) foco_->setFocus();
        w_.fTrabajando = false;
    }
    Trabajando(const Trabajando&) = delete;
    Trabajando& operator=(const Trabajando&) = delete;

private:
    std::vector<QWidget*> controles() const {
        return {w_.grpEmisor,        w_.lista->view(), w_.btnPegar,
                w_.btnAbrirArchivo, w_.btnPlantilla,  w_.botones};
    }
    TFormImportar& w_;
    QPointer<QWidget> foco_;
};

TFormImportar::TFormImportar(Objetos& objetos, QWidget* parent)
    : QDialog(parent), fObjetos(objetos), fImportacion(std::make_unique<TImportacion>(objetos)) {
    setObjectName(QStringLiteral("FormImportar"));
    setWindowTitle(kTitulo);
    setModal(true);

    grpEmisor = new QGroupBox(QStringLiteral("Emisor"), this);
    grpEmisor->setObjectName(QStringLiteral("grpEmisor"));
    auto* g = new QGridLayout(grpEmisor);
    emisor_nombre = CajaDeTexto(grpEmisor, "emisor_nombre", 0, true);
    emisor_direccion = CajaDeTexto(grpEmisor, "emisor_direccion", 0, true);
    emisor_ciudad = CajaDeTexto(grpEmisor, "emisor_ciudad", 0, true);
    emisor_email = CajaDeTexto(grpEmisor, "emisor_email", 0, true);
    emisor_web = CajaDeTexto(grpEmisor, "emisor_web");
    emisor_codigopostal = CajaDeTexto(grpEmisor, "emisor_codigopostal", 0, true);
    emisor_estado = CajaDeTexto(grpEmisor, "emisor_estado");
    auto* pais = new QComboBox(grpEmisor);
    pais->setObjectName(QStringLiteral("cmbRemPaisCod"));
    pais->setEditable(false);
    pais->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pais->setMinimumContentsLength(4);
    MarcarObligatorio(pais);
    cmbRemPaisCod = new ComboAdapter(pais);
    const QString ayuda = QStringLiteral(
        "Remitente de las filas que no traen uno propio; la primera fila que lo trae llena "
        "este grupo cuando el nombre está vacío");
    Fila(g, 0, 0, QStringLiteral("&Nombre:"), emisor_nombre, ayuda, 3);
    Fila(g, 1, 0, QStringLiteral("&Direccion:"), emisor_direccion,
         QStringLiteral("Calle, número y otros datos, separados por comas"), 3);
    Fila(g, 2, 0, QStringLiteral("C&iudad:"), emisor_ciudad);
    Fila(g, 2, 2, QStringLiteral("P&ais:"), pais, QStringLiteral("Código del país del emisor"));
    Fila(g, 3, 0, QStringLiteral("&Email:"), emisor_email);
    Fila(g, 3, 2, QStringLiteral("&Web:"), emisor_web);
    Fila(g, 4, 0, QStringLiteral("&C.P.:"), emisor_codigopostal);
    Fila(g, 4, 2, QStringLiteral("Es&tado:"), emisor_estado);
    g->setColumnStretch(1, 2);
    g->setColumnStretch(3, 1);

    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("lista"));
    vista->setAccessibleName(QStringLiteral("Filas leídas"));
    vista->setToolTip(QStringLiteral("Pegue aquí las filas copiadas de la planilla (Ctrl+V)"));
    lista = new ListAdapter(vista);
    lista->centrar({3});
    lista->columnaElastica(1);
    TListView& columnas = lista->model();
    // Each header names the spreadsheet column it comes from; the header's
    // tip lists every column the import reads.
    columnas.AddColumn("Nombre Dest. (col. 6)", 150);
    columnas.AddColumn("Direccion (col. 9)", 180);
    columnas.AddColumn("Ciudad (col. 8)", 110);
    columnas.AddColumn("Estado (col. 7)", 90);
    columnas.AddColumn("Telefono (col. 10)", 110);
    columnas.AddColumn("C.P. (col. 11)", 90);
    columnas.AddColumn("Mercaderia (col. 19)", 140);
    QStringList leidas;
    for (int k : ColumnasLeidas())
        leidas << QStringLiteral("%1: %2").arg(k).arg(
                      aQ(TitulosDeColumnas()[static_cast<std::size_t>(k - 1)]));
    vista->header()->setToolTip(QStringLiteral("Columnas que se leen (la fila de títulos se "
                                               "omite):\n") +
                                leidas.join(QLatin1Char('\n')));

    vista->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto accion = [this, vista](const char* nombre, const QString& texto,
                                      const QKeySequence& atajo, void (TFormImportar::*metodo)()) {
        return AccionDeLista(vista, nombre, texto, atajo, [this, metodo] { (this->*metodo)(); });
    };
    Pegar1 = accion("Pegar1", QStringLiteral("Pegar"), QKeySequence::Paste,
                    &TFormImportar::Pegar1Click);
    AbrirArchivo1 = accion("AbrirArchivo1", QStringLiteral("Abrir archivo…"), QKeySequence::Open,
                           &TFormImportar::AbrirArchivo1Click);

    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setAccessibleName(QStringLiteral("Avance"));
    bar->setRange(0, 100);
    bar->hide();

    // The pop-up menu's commands as buttons too, for whoever does not look
    // for a menu in the list.
    const auto boton = [this](const char* nombre, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setAutoDefault(false);
        return b;
    };
    btnPegar = boton("btnPegar", QStringLiteral("&Pegar"));
    btnAbrirArchivo = boton("btnAbrirArchivo", QStringLiteral("Abrir a&rchivo…"));
    btnPlantilla = boton("btnPlantilla", QStringLiteral("P&lantilla…"));
    btnPlantilla->setToolTip(
        QStringLiteral("Guarda un archivo vacío (.xlsx o .tsv) con los títulos de las columnas"));
    connect(btnPegar, &QPushButton::clicked, Pegar1, &QAction::trigger);
    connect(btnAbrirArchivo, &QPushButton::clicked, AbrirArchivo1, &QAction::trigger);
    connect(btnPlantilla, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { PlantillaClick(); }); });
    botones = new QDialogButtonBox(this);
    for (auto [nombre, texto, rol] :
         {std::tuple{"BitBtn1", QStringLiteral("&Guardar"), QDialogButtonBox::AcceptRole},
          std::tuple{"btnCancelar", QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole}}) {
        QPushButton* b = botones->addButton(texto, rol);
        b->setObjectName(QString::fromLatin1(nombre));
        // Enter in a sender box must not save every row.
        b->setAutoDefault(false);
    }
    connect(botones, &QDialogButtonBox::accepted, this,
            [this] { Comando(this, [this] { BitBtn1Click(); }); });
    connect(botones, &QDialogButtonBox::rejected, this, &TFormImportar::reject);

    auto* pie = new QHBoxLayout;
    pie->addWidget(btnPegar);
    pie->addWidget(btnAbrirArchivo);
    pie->addWidget(btnPlantilla);
    pie->addWidget(bar, 1);
    pie->addStretch();
    pie->addWidget(botones);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpEmisor);
    layout->addWidget(vista, 1);
    layout->addLayout(pie);

    FormCreate();
    setTabOrder(grpEmisor, vista);
    resize(sizeHint().expandedTo(QSize(std::max(760, lista->anchoDeColumnas() + 24), 460)));
}

TFormImportar::~TFormImportar() = default;

void TFormImportar::FormCreate() { fObjetos._paises->cargoComboCodigo(cmbRemPaisCod->model()); }

void TFormImportar::reject() {
    if (!fTrabajando) QDialog::reject();
}

void TFormImportar::closeEvent(QCloseEvent* event) {
    if (fTrabajando)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

TEmisor TFormImportar::emisor() const {
    TEmisor e;
    e.nombre = deQ(emisor_nombre->text());
    e.direccion = deQ(emisor_direccion->text());
    e.ciudad = deQ(emisor_ciudad->text());
    e.pais = cmbRemPaisCod->model().Text();
    e.email = deQ(emisor_email->text());
    e.codigopostal = deQ(emisor_codigopostal->text());
    e.web = deQ(emisor_web->text());
    e.estado = deQ(emisor_estado->text());
    return e;
}

void TFormImportar::muestroEmisor(const TEmisor& e) {
    emisor_nombre->setText(aQ(e.nombre));
    emisor_direccion->setText(aQ(e.direccion));
    emisor_ciudad->setText(aQ(e.ciudad));
    emisor_email->setText(aQ(e.email));
    emisor_codigopostal->setText(aQ(e.codigopostal));
    emisor_web->setText(aQ(e.web));
    emisor_estado->setText(aQ(e.estado));
    // A code the catalog lacks (which arrives empty) selects no item, not
    // the empty one.
    if (e.pais.empty())
        cmbRemPaisCod->model().SetItemIndex(-1);
    else
        SeleccionarItemDelComboPorTexto(e.pais, cmbRemPaisCod->model());
}

QWidget* TFormImportar::controlDe(TCampoEmisor campo) const {
    switch (campo) {
        case TCampoEmisor::Nombre: return emisor_nombre;
        case TCampoEmisor::Direccion: return emisor_direccion;
        case TCampoEmisor::Ciudad: return emisor_ciudad;
        case TCampoEmisor::Pais: return cmbRemPaisCod->view();
        case TCampoEmisor::Email: return emisor_email;
        case TCampoEmisor::CodigoPostal: return emisor_codigopostal;
    }
    return emisor_nombre;
}

TAvanceImportacion TFormImportar::avance() {
    return [this](int hechos, int total) {
        const int valor = total > 0 ? static_cast<int>(100LL * hechos / total) : 100;
        if (valor == bar->value()) return;
        bar->setValue(valor);
        // Input reaches only disabled controls meanwhile (see Trabajando).
        QApplication::processEvents();
    };
}

int TFormImportar::leo(const std::function<int(TEmisor&, const TAvanceImportacion&)>& lectura) {
    const TEmisor antes = emisor();
    TEmisor e = antes;
    TEnviosXls& filas = fImportacion->Paquetes;
    const int habia = filas.Count();
    int agregadas = 0;
    try {
        Trabajando trabajando(*this);
        agregadas = lectura(e, avance());
    } catch (...) {
        // A read that stops half way adds nothing, so that no row read in
        // part, and not listed, is saved with the others.
        while (filas.Count() > habia) filas.Delete(filas.Count() - 1);
        throw;
    }
    // Only a row's sender changes the group; an untouched group keeps an
    // unselected country as it is.
    if (e.nombre != antes.nombre) muestroEmisor(e);
    if (agregadas > 0) Listar_Paquetes();
    return agregadas;
}

void TFormImportar::Listar_Paquetes() { fImportacion->Listar_Paquetes(lista->model()); }

void TFormImportar::Pegar1Click() {
    const QString texto = QGuiApplication::clipboard()->text();
    if (texto.isEmpty()) return;
    const std::string filas = deQ(texto);
    leo([this, &filas](TEmisor& e, const TAvanceImportacion& a) {
        return fImportacion->Pegar(filas, e, a);
    });
}

void TFormImportar::AbrirArchivo1Click() {
    const QString ruta = QFileDialog::getOpenFileName(
        this, QStringLiteral("Abrir archivo"), QDir::homePath(),
        QStringLiteral("Planillas (*.xlsx *.ods *.csv *.txt *.tsv);;Todos los archivos (*)"));
    if (!ruta.isEmpty()) AbrirArchivo(ruta);
}

void TFormImportar::AbrirArchivo(const QString& ruta) {
    TFilasHoja filas;
    TAvisosHoja avisos;
    {
        Trabajando trabajando(*this);
        filas = LeerArchivoHoja(deQ(ruta), &avisos);
    }
    if (!avisos.empty()) {
        QStringList lineas;
        for (const std::string& a : avisos) lineas << aQ(a);
        QMessageBox::information(this, kTitulo, lineas.join(QLatin1Char('\n')));
    }
    const int agregadas = leo([this, &filas](TEmisor& e, const TAvanceImportacion& a) {
        return fImportacion->Leer(filas, e, a);
    });
    if (agregadas == 0)
        QMessageBox::information(
            this, kTitulo,
            QStringLiteral("El archivo %1 no tiene filas para importar: ninguna tiene la columna 2 "
                           "llena.")
                .arg(QDir::toNativeSeparators(ruta)));
}

void TFormImportar::PlantillaClick() {
    QString elegido;
    const QString ruta = QFileDialog::getSaveFileName(
        this, QStringLiteral("Guardar plantilla"),
        QDir(QDir::homePath()).filePath(QStringLiteral("plantilla.xlsx")),
        QStringLiteral("Libro de Excel (*.xlsx);;Texto separado por tabulaciones (*.tsv)"), &elegido);
    if (!ruta.isEmpty()) GuardarPlantilla(ruta);
}

void TFormImportar::GuardarPlantilla(const QString& ruta) { EscribirPlantilla(deQ(ruta)); }

void TFormImportar::BitBtn1Click() {
    const TEmisor e = emisor();
    if (const auto fallo = ControlarEmisor(e)) {
        AvisoError(this, aQ(fallo->mensaje));
        controlDe(fallo->campo)->setFocus();
        return;
    }
    const int total = fImportacion->Paquetes.Count();
    if (total == 0) {
        accept();
        return;
    }
    int procesadas = 0;
    TResultadoImportacion r;
    try {
        Trabajando trabajando(*this);
        const TAvanceImportacion barra = avance();
        r = fImportacion->Guardar(e, [&](int hechos, int de) {
            procesadas = hechos;
            barra(hechos, de);
        });
    } catch (const std::exception& error) {
        // Nothing of these rows was saved yet: the window stays, to try again.
        if (procesadas == 0) throw;
        // Some groups were committed: saving the rows again would repeat them.
        MostrarExcepcion(this, error);
        AvisoError(this, QStringLiteral("La importación se interrumpió después de %1 de %2 filas. "
                                        "Revise la lista de paquetes antes de importar de nuevo.")
                             .arg(procesadas)
                             .arg(total));
        accept();
        return;
    }
    informo(r);
    accept();
}

void TFormImportar::informo(const TResultadoImportacion& r) {
    // Passed-over title lines and warnings follow the refused rows, in the
    // informative text and the details alike.
    QStringList notas;
    for (int linea : r.titulos)
        notas << QStringLiteral("Línea %1: %2").arg(linea).arg(aQ(kFilaDeTitulos));
    for (const TFilaFallida& a : r.avisos)
        notas << QStringLiteral("Línea %1: aviso: %2").arg(a.linea).arg(aQ(a.motivo));
    if (r.detenida) {
        QStringList detalle;
        for (const TFilaFallida& f : r.fallidas)
            detalle << QStringLiteral("Línea %1: %2").arg(f.linea).arg(aQ(f.motivo).trimmed());
        QMessageBox box(QMessageBox::Warning, kTitulo,
                        QStringLiteral("La importación se detuvo en la línea %1. Se guardaron %2; "
                                       "siga desde la línea %1.")
                            .arg(r.detenida->linea)
                            .arg(paquetes(r.guardados)),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("Resultado"));
        box.setInformativeText(aQ(r.detenida->motivo + (r.detenida->en_duda.empty()
                                                             ? std::string()
                                                             : "\n" + r.detenida->en_duda)));
        detalle += notas;
        if (!detalle.isEmpty()) box.setDetailedText(detalle.join(QLatin1Char('\n')));
        box.exec();
        return;
    }
    if (r.fallidas.empty()) {
        QMessageBox box(QMessageBox::Information, kTitulo,
                        QStringLiteral("Se guardaron %1.").arg(paquetes(r.guardados)),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("Resultado"));
        if (!notas.isEmpty()) box.setInformativeText(notas.join(QLatin1Char('\n')));
        box.exec();
        return;
    }
    const int n = static_cast<int>(r.fallidas.size());
    QStringList vista, todas;
    for (int i = 0; i < n; ++i) {
        const TFilaFallida& f = r.fallidas[static_cast<std::size_t>(i)];
        todas << QStringLiteral("Línea %1: %2").arg(f.linea).arg(aQ(f.motivo).trimmed());
        if (i < kFallidasALaVista)
            vista << QStringLiteral("Línea %1: %2").arg(f.linea).arg(primeraLinea(f.motivo));
    }
    if (n > kFallidasALaVista)
        vista << QStringLiteral("… y %1 más (ver detalles).").arg(n - kFallidasALaVista);
    QMessageBox box(QMessageBox::Warning, kTitulo,
                    QStringLiteral("Se guardaron %1. No se guardaron %2:")
                        .arg(paquetes(r.guardados),
                             n == 1 ? QStringLiteral("1 fila") : QStringLiteral("%1 filas").arg(n)),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("Resultado"));
    box.setInformativeText(vista.join(QLatin1Char('\n')));
    box.setDetailedText((todas + notas).join(QLatin1Char('\n')));
    box.exec();
}

}  // namespace bultera
