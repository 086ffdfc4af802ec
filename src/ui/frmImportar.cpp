/*
 * Reads spreadsheet rows, pasted from the clipboard or opened from a file, into the shared import
 * state's Paquetes list, shows them with each row's outcome, and saves them with the sender typed
 * in the "Emisor" group. Each read goes through leo, which works on a copy of the sender, removes
 * the rows a failed read added, and records in fDesdeUltimas where the last batch starts. The raw
 * rows of that batch stay in fUltimas, so the "Columnas" dialog can preview them and ReleerCon can
 * read them again with another column profile. While a read or a save runs, a Trabajando guard
 * disables the controls, shows the progress bar and blocks closing. BitBtn1Click saves, informo
 * reports the result, and the window stays open while any row was refused.
 */
#include "ui/frmImportar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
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
#include "records/modoDeDistribucion.h"
#include "records/paises.h"
#include "records/perfiles_importacion.h"
#include "platform/combo_model.h"
#include "shell/Funciones.h"
#include "shell/bultera_error.h"
#include "shell/hoja_calculo.h"
#include "ui/frmImportarColumnas.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

// Title of the window and of every message box it shows.
const QString kTitulo = QStringLiteral("Importar datos desde Excel");

// "UY — Uruguay": the code the service takes, and the name a person looks for.
const QString kRaya = QStringLiteral(" \u2014 ");

// Text compared as a person types it: any case, accents ignored.
QString plano(const QString& t) {
    QString out;
    // NFD splits an accented letter into its base letter plus a non-spacing mark; dropping the
    // marks and case folding the rest turns "Perú" into "peru", so typed text matches with or
    // without accents.
    for (const QChar c : t.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing) out += c.toCaseFolded();
    // Trimmed last, so leading or trailing spaces never stop a match.
    return out.trimmed();
}

// Items of a catalog as "CODE — Name", sorted by name the way a person sorts
// them; the code travels as the item's data.
void llenoConNombres(QComboBox* combo, const TComboBox& codigos, const TComboBox& nombres) {
    // Name of each catalog code; a code with no name gets an empty string through operator[] and
    // shows as its bare code.
    std::map<int, QString> nombre_de;
    for (int i = 0; i < nombres.Count(); ++i)
        nombre_de[nombres.Items(i).Code] = aQ(nombres.Items(i).Text);
    struct Item {
        QString codigo, nombre;
    };
    std::vector<Item> items;
    // Entries whose Code is 0 are left out of the combo.
    for (int i = 0; i < codigos.Count(); ++i)
        if (codigos.Items(i).Code != 0)
            items.push_back({aQ(codigos.Items(i).Text), nombre_de[codigos.Items(i).Code]});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The collator sorts by the locale's rules, ignoring case; stable_sort keeps catalog order
    // among equal names.
    std::stable_sort(items.begin(), items.end(), [&collator](const Item& a, const Item& b) {
        return collator.compare(a.nombre, b.nombre) < 0;
    });
    combo->clear();
    for (const Item& it : items)
        combo->addItem(it.nombre.isEmpty() ? it.codigo : it.codigo + kRaya + it.nombre, it.codigo);
}

// Singular only for 1: 1 gives "1 paquete", 3 gives "3 paquetes".
QString paquetes(int n) {
    return n == 1 ? QStringLiteral("1 paquete") : QStringLiteral("%1 paquetes").arg(n);
}

}  // namespace

// While rows are read or saved: the progress bar shows, and every control
// that could start another command or change the sender is disabled, since
// the window repaints (and so handles events) between lines and groups.
class TFormImportar::Trabajando {
public:
    // The focused widget is held in a QPointer, so the destructor gives focus back only if that
    // widget still exists.
    explicit Trabajando(TFormImportar& w) : w_(w), foco_(QApplication::focusWidget()) {
        w_.fTrabajando = true;
        // The two actions are disabled as well, so their shortcuts (Paste, Open) cannot start a
        // second read.
        for (QWidget* c : controles()) c->setEnabled(false);
        w_.Pegar1->setEnabled(false);
        w_.AbrirArchivo1->setEnabled(false);
        w_.bar->setValue(0);
        w_.bar->show();
        // Pairs with restoreOverrideCursor in the destructor; the guard keeps the two balanced.
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    // Runs also when the work throws, so controls, cursor and focus come back after a failure too.
    ~Trabajando() {
        QApplication::restoreOverrideCursor();
        w_.bar->hide();
        for (QWidget* c : controles()) c->setEnabled(true);
        w_.Pegar1->setEnabled(true);
        w_.AbrirArchivo1->setEnabled(true);
        // The loop above enabled btnGuardarErrores, btnGuardarPerfil and btnColumnas
        // unconditionally; actualizoBotones sets them back to what the current rows allow.
        w_.actualizoBotones();
        if (foco_) foco_->setFocus();
        // Cleared last: reject and closeEvent refuse to close until here.
        w_.fTrabajando = false;
    }
    // Not copyable, so disabling and re-enabling happen once per guard.
    Trabajando(const Trabajando&) = delete;
    Trabajando& operator=(const Trabajando&) = delete;

private:
    // One list serves both disabling and re-enabling, so a control added here is handled in both.
    std::vector<QWidget*> controles() const {
        return {w_.grpEmisor,    w_.lista->view(),   w_.btnPegar,
                w_.btnAbrirArchivo, w_.btnPlantilla, w_.botones,
                w_.cmbModo,      w_.cmbPerfil,       w_.btnGuardarErrores,
                w_.btnGuardarPerfil, w_.btnColumnas};
    }
    TFormImportar& w_;
    QPointer<QWidget> foco_;
};

// Builds every control, fills the catalogs through FormCreate, and only then connects the profile
// combo; fImportacion owns the rows and the reading state for the dialog's life.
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
    cmbRemPaisCod = new QComboBox(grpEmisor);
    cmbRemPaisCod->setObjectName(QStringLiteral("cmbRemPaisCod"));
    // Typing part of the name or the code finds the country ("Urug").
    cmbRemPaisCod->setEditable(true);
    // Typed text never becomes a new item; paisElegido turns it into a code when the sender is
    // read.
    cmbRemPaisCod->setInsertPolicy(QComboBox::NoInsert);
    cmbRemPaisCod->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbRemPaisCod->setMinimumContentsLength(18);
    MarcarObligatorio(cmbRemPaisCod);
    auto* pais = cmbRemPaisCod;
    const QString ayuda = QStringLiteral(
        "Remitente de las filas que no traen uno propio; la primera fila que lo trae llena "
        "este grupo cuando el nombre está vacío");
    Fila(g, 0, 0, QStringLiteral("&Nombre:"), emisor_nombre, ayuda, 3);
    Fila(g, 1, 0, QStringLiteral("&Direccion:"), emisor_direccion,
         QStringLiteral("Calle, número y otros datos, separados por comas"), 3);
    Fila(g, 2, 0, QStringLiteral("C&iudad:"), emisor_ciudad);
    Fila(g, 2, 2, QStringLiteral("P&ais:"), pais,
         QStringLiteral("País del emisor: escriba parte del nombre o el código"));
    Fila(g, 3, 0, QStringLiteral("&Email:"), emisor_email);
    Fila(g, 3, 2, QStringLiteral("&Web:"), emisor_web);
    Fila(g, 4, 0, QStringLiteral("&C.P.:"), emisor_codigopostal);
    Fila(g, 4, 2, QStringLiteral("Es&tado:"), emisor_estado);
    // Column 1 grows twice as fast as column 3 as the window widens.
    g->setColumnStretch(1, 2);
    g->setColumnStretch(3, 1);

    // What the rows get besides the sender: the distribution mode, and the
    // profile the columns are read by.
    auto* opciones = new QHBoxLayout;
    cmbModo = new QComboBox(this);
    cmbModo->setObjectName(QStringLiteral("cmbModo"));
    cmbPerfil = new QComboBox(this);
    cmbPerfil->setObjectName(QStringLiteral("cmbPerfil"));
    // The label's buddy takes the focus when the label's & letter is pressed.
    const auto rotulo = [this](const QString& texto, QWidget* control) {
        auto* l = new QLabel(texto, this);
        l->setBuddy(control);
        return l;
    };
    opciones->addWidget(rotulo(QStringLiteral("&Modo de distribución:"), cmbModo));
    opciones->addWidget(cmbModo, 1);
    opciones->addWidget(rotulo(QStringLiteral("Per&fil:"), cmbPerfil));
    opciones->addWidget(cmbPerfil, 1);
    lblCorrespondencia = new QLabel(this);
    lblCorrespondencia->setObjectName(QStringLiteral("lblCorrespondencia"));
    lblCorrespondencia->setWordWrap(true);
    lblCorrespondencia->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until a read yields a column correspondence (see muestroCorrespondencia).
    lblCorrespondencia->hide();
    cmbPerfil->setToolTip(QStringLiteral(
        "Cómo se leen las columnas: por sus títulos, o con un perfil guardado de un cliente"));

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
    columnas.AddColumn("Resultado", 260);
    // Column numbers from ColumnasLeidas are 1-based; number 6 reads element 5 of
    // TitulosDeColumnas.
    QStringList leidas;
    for (int k : ColumnasLeidas())
        leidas << QStringLiteral("%1: %2").arg(k).arg(
                      aQ(TitulosDeColumnas()[static_cast<std::size_t>(k - 1)]));
    vista->header()->setToolTip(QStringLiteral("Columnas que se leen (la fila de títulos se "
                                               "omite):\n") +
                                leidas.join(QLatin1Char('\n')));

    // The actions made on the view become its right-click menu.
    vista->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Wraps a member function pointer, so each action calls a handler of this dialog.
    const auto accion = [this, vista](const char* nombre, const QString& texto,
                                      const QKeySequence& atajo, void (TFormImportar::*metodo)()) {
        return AccionDeLista(vista, nombre, texto, atajo, [this, metodo] { (this->*metodo)(); });
    };
    // Kept as members so Trabajando can disable them during work.
    Pegar1 = accion("Pegar1", QStringLiteral("Pegar"), QKeySequence::Paste,
                    &TFormImportar::Pegar1Click);
    AbrirArchivo1 = accion("AbrirArchivo1", QStringLiteral("Abrir archivo…"), QKeySequence::Open,
                           &TFormImportar::AbrirArchivo1Click);

    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setAccessibleName(QStringLiteral("Avance"));
    // The bar counts in percent; avance turns row counts into that range.
    bar->setRange(0, 100);
    bar->hide();

    // The pop-up menu's commands as buttons too, for whoever does not look
    // for a menu in the list.
    const auto boton = [this](const char* nombre, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        // Not a default button, so Enter in a field does not press it.
        b->setAutoDefault(false);
        return b;
    };
    btnPegar = boton("btnPegar", QStringLiteral("&Pegar"));
    btnAbrirArchivo = boton("btnAbrirArchivo", QStringLiteral("Abrir a&rchivo…"));
    btnPlantilla = boton("btnPlantilla", QStringLiteral("P&lantilla…"));
    btnPlantilla->setToolTip(
        QStringLiteral("Guarda un archivo vacío (.xlsx, .ods o .tsv) con los títulos de las columnas"));
    btnGuardarErrores = boton("btnGuardarErrores", QStringLiteral("Guardar fila&s con error…"));
    btnGuardarErrores->setToolTip(QStringLiteral(
        "Guarda las filas que no se guardaron, con su motivo, en una planilla para corregir e "
        "importar de nuevo"));
    btnGuardarErrores->setEnabled(false);
    btnGuardarPerfil = boton("btnGuardarPerfil", QStringLiteral("G&uardar como perfil…"));
    btnGuardarPerfil->setToolTip(
        QStringLiteral("Guarda cómo se leyeron las columnas como perfil de este cliente"));
    btnGuardarPerfil->setEnabled(false);
    btnColumnas = boton("btnColumnas", QStringLiteral("C&olumnas…"));
    btnColumnas->setToolTip(QStringLiteral(
        "Qué columna de la planilla llena cada campo, con las primeras filas como se guardarían"));
    btnColumnas->setEnabled(false);
    connect(btnColumnas, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { ColumnasClick(); }); });
    connect(btnGuardarErrores, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { GuardarErroresClick(); }); });
    connect(btnGuardarPerfil, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { GuardarPerfilClick(); }); });
    // The buttons trigger the actions, so a click and the shortcut run the same handler.
    connect(btnPegar, &QPushButton::clicked, Pegar1, &QAction::trigger);
    connect(btnAbrirArchivo, &QPushButton::clicked, AbrirArchivo1, &QAction::trigger);
    connect(btnPlantilla, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { PlantillaClick(); }); });
    botones = new QDialogButtonBox(this);
    // Two buttons: "Guardar" in the accept role and "Cancelar" in the reject role.
    for (auto [nombre, texto, rol] :
         {std::tuple{"BitBtn1", QStringLiteral("&Guardar"), QDialogButtonBox::AcceptRole},
          std::tuple{"btnCancelar", QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole}}) {
        QPushButton* b = botones->addButton(texto, rol);
        b->setObjectName(QString::fromLatin1(nombre));
        // Enter in a sender box must not save every row.
        b->setAutoDefault(false);
    }
    // accepted runs BitBtn1Click, which calls accept itself only when the rows may close the
    // window; rejected goes to the reject override, which refuses while working.
    connect(botones, &QDialogButtonBox::accepted, this,
            [this] { Comando(this, [this] { BitBtn1Click(); }); });
    connect(botones, &QDialogButtonBox::rejected, this, &TFormImportar::reject);

    auto* pie = new QHBoxLayout;
    pie->addWidget(btnPegar);
    pie->addWidget(btnAbrirArchivo);
    pie->addWidget(btnPlantilla);
    pie->addWidget(btnColumnas);
    pie->addWidget(btnGuardarPerfil);
    pie->addWidget(btnGuardarErrores);
    // Stretch 1 lets the bar take the spare width of the footer while it shows.
    pie->addWidget(bar, 1);
    pie->addStretch();
    pie->addWidget(botones);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpEmisor);
    layout->addLayout(opciones);
    layout->addWidget(lblCorrespondencia);
    layout->addWidget(vista, 1);
    layout->addLayout(pie);

    // Catalogs are filled before cmbPerfil is connected, so loading the profile list never runs
    // elijoPerfil.
    FormCreate();
    setTabOrder(grpEmisor, cmbModo);
    setTabOrder(cmbModo, cmbPerfil);
    setTabOrder(cmbPerfil, vista);
    connect(cmbPerfil, &QComboBox::currentIndexChanged, this,
            [this] { Comando(this, [this] { elijoPerfil(); }); });
    // At least 760 wide, or the sum of the column widths plus 24 when wider, and 460 high.
    resize(sizeHint().expandedTo(QSize(std::max(760, lista->anchoDeColumnas() + 24), 460)));
}

TFormImportar::~TFormImportar() = default;

// Countries, modes and profiles are filled in that order; cargoModos needs fImportacion, built in
// the constructor's initializer list.
void TFormImportar::FormCreate() {
    cargoPaises();
    cargoModos();
    cargoPerfiles();
}

void TFormImportar::cargoPaises() {
    TComboBox codigos, nombres;
    fObjetos._paises->cargoComboCodigo(codigos);
    fObjetos._paises->cargoComboPais(nombres);
    llenoConNombres(cmbRemPaisCod, codigos, nombres);
    // An empty first item with empty data is selected, so no country is chosen by default;
    // paisElegido skips it.
    cmbRemPaisCod->insertItem(0, QString(), QString());
    cmbRemPaisCod->setCurrentIndex(0);
    // The completer searches the combo's own items; MatchContains lets "rug" find "UY — Uruguay".
    auto* completer = new QCompleter(cmbRemPaisCod->model(), cmbRemPaisCod);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    cmbRemPaisCod->setCompleter(completer);
}

void TFormImportar::cargoModos() {
    TComboBox codigos, nombres;
    fObjetos._modoDeDistribucion->cargoComboCodigo(codigos);
    fObjetos._modoDeDistribucion->cargoComboDescripcion(nombres);
    llenoConNombres(cmbModo, codigos, nombres);
    // findData returns -1 when the import's default mode is not in the catalog; std::max turns
    // that into the first item.
    const int defecto = cmbModo->findData(aQ(fImportacion->ModoDeDistribucion));
    cmbModo->setCurrentIndex(std::max(0, defecto));
}

void TFormImportar::cargoPerfiles() {
    // Clearing and refilling would fire currentIndexChanged; blocked, so the profile in use is not
    // reloaded.
    const QSignalBlocker sin_senales(cmbPerfil);
    const QString elegido = cmbPerfil->currentData().toString();
    cmbPerfil->clear();
    cmbPerfil->addItem(QStringLiteral("Por los títulos de la planilla"), QString());
    // Each profile's data is its name; empty data stands for reading by the titles.
    for (const std::string& n : NombresDePerfiles(fObjetos.dbBultera))
        cmbPerfil->addItem(aQ(n), aQ(n));
    // The previous choice stays when its name is still listed, otherwise the titles item.
    cmbPerfil->setCurrentIndex(std::max(0, cmbPerfil->findData(elegido)));
}

// The loaded profile is dropped first, so titles are used when the item is the titles one or the
// profile cannot be loaded.
void TFormImportar::elijoPerfil() {
    const QString nombre = cmbPerfil->currentData().toString();
    fImportacion->Perfil.reset();
    if (nombre.isEmpty()) return;
    auto perfil = CargarPerfil(fObjetos.dbBultera, deQ(nombre));
    if (!perfil) return;
    fImportacion->Perfil = *perfil;
    // A profile's saved mode is applied only when it is in the mode combo; otherwise the current
    // mode stays.
    if (!perfil->modo.empty()) {
        const int modo = cmbModo->findData(aQ(perfil->modo));
        if (modo >= 0) cmbModo->setCurrentIndex(modo);
    }
}

// Resolves typed text to a code: an item or code equal to the text (accents and case ignored) wins
// at once; otherwise the text must be contained in exactly one item. "uy" equals the code UY,
// "urug" finds only Uruguay; text in two items or in none returns empty.
std::string TFormImportar::paisElegido() const {
    const QString texto = cmbRemPaisCod->currentText().trimmed();
    if (texto.isEmpty()) return {};
    const QString buscado = plano(texto);
    int unico = -1, vistos = 0;
    for (int i = 0; i < cmbRemPaisCod->count(); ++i) {
        const QString item = cmbRemPaisCod->itemText(i);
        const QString codigo = cmbRemPaisCod->itemData(i).toString();
        // The empty first item would otherwise be contained in nothing useful and count as a hit.
        if (item.isEmpty()) continue;
        if (plano(item) == buscado || plano(codigo) == buscado) return deQ(codigo);
        if (plano(item).contains(buscado)) {
            unico = i;
            ++vistos;
        }
    }
    return vistos == 1 ? deQ(cmbRemPaisCod->itemData(unico).toString()) : std::string{};
}

// Esc and "Cancelar" do nothing while a read or a save runs.
void TFormImportar::reject() {
    if (!fTrabajando) QDialog::reject();
}

// The window's close button is ignored while working, as reject is.
void TFormImportar::closeEvent(QCloseEvent* event) {
    if (fTrabajando)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// The country comes through paisElegido, so text that names no single country gives an empty pais.
TEmisor TFormImportar::emisor() const {
    TEmisor e;
    e.nombre = deQ(emisor_nombre->text());
    e.direccion = deQ(emisor_direccion->text());
    e.ciudad = deQ(emisor_ciudad->text());
    e.pais = paisElegido();
    e.email = deQ(emisor_email->text());
    e.codigopostal = deQ(emisor_codigopostal->text());
    e.web = deQ(emisor_web->text());
    e.estado = deQ(emisor_estado->text());
    return e;
}

// Writes every field of the sender into the group.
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
    cmbRemPaisCod->setCurrentIndex(e.pais.empty() ? -1 : cmbRemPaisCod->findData(aQ(e.pais)));
}

// Maps the field a check failed on to the control that gets the focus; a value outside these cases
// falls back to the name box.
QWidget* TFormImportar::controlDe(TCampoEmisor campo) const {
    switch (campo) {
        case TCampoEmisor::Nombre: return emisor_nombre;
        case TCampoEmisor::Direccion: return emisor_direccion;
        case TCampoEmisor::Ciudad: return emisor_ciudad;
        case TCampoEmisor::Pais: return cmbRemPaisCod;
        case TCampoEmisor::Email: return emisor_email;
        case TCampoEmisor::CodigoPostal: return emisor_codigopostal;
    }
    return emisor_nombre;
}

// Percent done: 37 of 120 gives 100*37/120 = 30 with integer division, computed in long long so
// large counts do not overflow; a total of 0 counts as 100.
TAvanceImportacion TFormImportar::avance() {
    return [this](int hechos, int total) {
        const int valor = total > 0 ? static_cast<int>(100LL * hechos / total) : 100;
        // Events are processed only when the percent changes, at most about 101 times per task,
        // however many rows.
        if (valor == bar->value()) return;
        bar->setValue(valor);
        // Input reaches only disabled controls meanwhile (see Trabajando).
        QApplication::processEvents();
    };
}

// Runs a read on a copy of the sender and returns how many rows it added; the read may fill the
// copy from the first row that carries a sender.
int TFormImportar::leo(const std::function<int(TEmisor&, const TAvanceImportacion&)>& lectura) {
    const TEmisor antes = emisor();
    TEmisor e = antes;
    TEnviosXls& filas = fImportacion->Paquetes;
    const int habia = filas.Count();
    // First row of this batch: ReleerCon rereads from here, and rows before it are left alone.
    fDesdeUltimas = habia;
    int agregadas = 0;
    try {
        // The guard ends with the try block, so controls are enabled again before the list and
        // buttons are refreshed below.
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
    // The list is redrawn only when rows were added.
    if (agregadas > 0) Listar_Paquetes();
    muestroCorrespondencia();
    actualizoBotones();
    return agregadas;
}

void TFormImportar::Listar_Paquetes() { fImportacion->Listar_Paquetes(lista->model()); }

void TFormImportar::Pegar1Click() {
    const QString texto = QGuiApplication::clipboard()->text();
    if (texto.isEmpty()) return;
    // Tab-separated text, as a spreadsheet copies it; kept in fUltimas for the Columnas dialog and
    // for rereading.
    fUltimas = LeerTextoTabulado(deQ(texto));
    const TFilasHoja filas = fUltimas;
    leo([this, &filas](TEmisor& e, const TAvanceImportacion& a) {
        return fImportacion->Leer(filas, e, a);
    });
}

void TFormImportar::AbrirArchivo1Click() {
    const QString ruta = QFileDialog::getOpenFileName(
        this, QStringLiteral("Abrir archivo"), QDir::homePath(),
        QStringLiteral("Planillas (*.xlsx *.ods *.csv *.txt *.tsv);;Todos los archivos (*)"));
    if (!ruta.isEmpty()) AbrirArchivo(ruta);
}

// The file is read under its own guard; its warnings are shown after the guard ends, then the rows
// go through leo with a second guard.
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
    fUltimas = filas;
    const int agregadas = leo([this, &filas](TEmisor& e, const TAvanceImportacion& a) {
        return fImportacion->Leer(filas, e, a);
    });
    // Zero rows added, from a file that opened, gets its own message naming the file.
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
        QStringLiteral("Libro de Excel (*.xlsx);;Hoja de cálculo de LibreOffice (*.ods);;"
                       "Texto separado por tabulaciones (*.tsv)"),
        &elegido);
    if (!ruta.isEmpty()) GuardarPlantilla(ruta);
}

void TFormImportar::GuardarPlantilla(const QString& ruta) { EscribirPlantilla(deQ(ruta)); }

// The sender is checked first: on a failed check the message shows, the failing field gets the
// focus, and nothing is saved.
void TFormImportar::BitBtn1Click() {
    const TEmisor e = emisor();
    if (const auto fallo = ControlarEmisor(e)) {
        AvisoError(this, aQ(fallo->mensaje));
        controlDe(fallo->campo)->setFocus();
        return;
    }
    const int total = fImportacion->Paquetes.Count();
    // With no rows there is nothing to save, and the window closes.
    if (total == 0) {
        accept();
        return;
    }
    // The mode is taken from the combo when saving, so a change after reading still applies.
    fImportacion->ModoDeDistribucion = deQ(cmbModo->currentData().toString());
    int procesadas = 0;
    TResultadoImportacion r;
    try {
        Trabajando trabajando(*this);
        const TAvanceImportacion barra = avance();
        // Called per saved group: records how many rows are done, redraws the list with their
        // states, and moves the bar.
        r = fImportacion->Guardar(e, [&](int hechos, int de) {
            procesadas = hechos;
            // Each group's rows show what became of them as they are saved.
            Listar_Paquetes();
            barra(hechos, de);
        });
    } catch (const std::exception& error) {
        // The guard is already destroyed when the handler runs; the buttons follow the rows'
        // states as they are now.
        actualizoBotones();
        // Nothing of these rows was saved yet: the window stays, to try again.
        if (procesadas == 0) throw;
        // Some groups were committed: saving the rows again would repeat them.
        MostrarExcepcion(this, error);
        AvisoError(this, QStringLiteral("La importación se interrumpió después de %1 de %2 filas. "
                                        "Revise la lista de paquetes antes de importar de nuevo.")
                             .arg(procesadas)
                             .arg(total));
        // Closing here keeps the rows already committed from being saved again by another click.
        accept();
        return;
    }
    Listar_Paquetes();
    actualizoBotones();
    informo(r);
    // With rows refused the window stays, showing each row's outcome, so
    // that they can be saved as a sheet to fix; saved rows are not saved again.
    if (r.fallidas.empty() && !r.detenida) accept();
}

// "Guardar filas con error" needs a refused row; saving a profile needs the input's titles;
// "Columnas" also needs the last raw rows to preview.
void TFormImportar::actualizoBotones() {
    bool refusadas = false;
    for (int i = 0; i < fImportacion->Paquetes.Count(); ++i)
        refusadas = refusadas || fImportacion->Paquetes.get_item(i).Estado == TEstadoFila::Rechazada;
    btnGuardarErrores->setEnabled(refusadas);
    btnGuardarPerfil->setEnabled(!fImportacion->TitulosDeEntrada.empty());
    btnColumnas->setEnabled(!fImportacion->TitulosDeEntrada.empty() && !fUltimas.empty());
}

// Shows the correspondence as "Columnas: a; b." followed, when some exist, by "Columnas que no se
// usan: x, y."; hidden when there is none.
void TFormImportar::muestroCorrespondencia() {
    const auto& c = fImportacion->Correspondencia;
    if (!c) {
        lblCorrespondencia->hide();
        return;
    }
    QStringList partes;
    for (const std::string& l : LineasDeCorrespondencia(*c)) partes << aQ(l);
    QString texto = QStringLiteral("Columnas: %1.").arg(partes.join(QStringLiteral("; ")));
    if (!fImportacion->ColumnasSinUso.empty()) {
        QStringList sin_uso;
        for (const std::string& t : fImportacion->ColumnasSinUso) sin_uso << aQ(t);
        texto += QStringLiteral(" Columnas que no se usan: %1.").arg(sin_uso.join(QStringLiteral(", ")));
    }
    lblCorrespondencia->setText(texto);
    lblCorrespondencia->show();
}

// The dialog starts from the loaded profile, else from the correspondence found by titles with
// columns as letters, else empty; accepting rereads the last rows with the result.
void TFormImportar::ColumnasClick() {
    TPerfilHoja actual;
    if (fImportacion->Perfil)
        actual = *fImportacion->Perfil;
    else if (fImportacion->Correspondencia)
        for (const auto& [campo, col] : fImportacion->Correspondencia->columnas)
            actual.columnas[campo] = LetraDeColumna(col);
    TFormImportarColumnas dialogo(fObjetos, fUltimas, actual, this);
    if (dialogo.exec() == QDialog::Accepted) ReleerCon(dialogo.Perfil());
}

// Rereads the last batch with another profile; refused when any of its rows left the Leida state,
// since saved rows must not be read again.
void TFormImportar::ReleerCon(const TPerfilHoja& perfil) {
    TEnviosXls& filas = fImportacion->Paquetes;
    for (int i = fDesdeUltimas; i < filas.Count(); ++i)
        if (filas.get_item(i).Estado != TEstadoFila::Leida)
            throw BulteraError("Esas filas ya se guardaron: no se leen de nuevo");
    const auto antes = fImportacion->Perfil;
    fImportacion->Perfil = perfil;
    while (filas.Count() > fDesdeUltimas) filas.Delete(filas.Count() - 1);
    // A copy, so the rows read do not depend on fUltimas while leo runs.
    const TFilasHoja releidas = fUltimas;
    try {
        leo([this, &releidas](TEmisor& e, const TAvanceImportacion& a) {
            return fImportacion->Leer(releidas, e, a);
        });
    } catch (...) {
        // The rows come back as they were read before.
        fImportacion->Perfil = antes;
        // On failure the previous profile is restored and the rows read again, so the list matches
        // what it held before; the original error is then rethrown.
        leo([this, &releidas](TEmisor& e, const TAvanceImportacion& a) {
            return fImportacion->Leer(releidas, e, a);
        });
        throw;
    }
    // leo redraws only when rows were added; with none, the removed rows must still leave the
    // list.
    if (fImportacion->Paquetes.Count() == fDesdeUltimas) Listar_Paquetes();
}

void TFormImportar::GuardarErroresClick() {
    const QString ruta = QFileDialog::getSaveFileName(
        this, QStringLiteral("Guardar filas con error"),
        QDir(QDir::homePath()).filePath(QStringLiteral("filas-con-error.xlsx")),
        QStringLiteral("Libro de Excel (*.xlsx);;Hoja de cálculo de LibreOffice (*.ods);;"
                       "Texto separado por tabulaciones (*.tsv)"));
    if (!ruta.isEmpty()) GuardarErrores(ruta);
}

void TFormImportar::GuardarErrores(const QString& ruta) { fImportacion->EscribirErrores(deQ(ruta)); }

// Proposes the current profile's name, empty when reading by titles; blank names are ignored.
void TFormImportar::GuardarPerfilClick() {
    bool ok = false;
    const QString nombre = QInputDialog::getText(this, QStringLiteral("Guardar como perfil"),
                                                 QStringLiteral("&Nombre del perfil:"),
                                                 QLineEdit::Normal, cmbPerfil->currentData().toString(),
                                                 &ok);
    if (ok && !nombre.trimmed().isEmpty()) GuardarPerfil(nombre.trimmed());
}

// Starts from the loaded profile, or builds one from the input's titles, then stamps the name and
// the current mode.
void TFormImportar::GuardarPerfil(const QString& nombre) {
    TPerfilHoja p = fImportacion->Perfil ? *fImportacion->Perfil
                                         : PerfilDesdeTitulos(deQ(nombre), fImportacion->TitulosDeEntrada);
    p.nombre = deQ(nombre);
    p.modo = deQ(cmbModo->currentData().toString());
    ::bultera::GuardarPerfil(fObjetos.dbBultera, p);
    cargoPerfiles();
    // Selecting the saved profile with signals blocked does not run elijoPerfil, so the profile in
    // use is not reloaded.
    const QSignalBlocker sin_senales(cmbPerfil);
    cmbPerfil->setCurrentIndex(std::max(0, cmbPerfil->findData(nombre)));
}

// Lists refused rows first, then title lines passed over, warnings and unused columns, under a
// heading built from the counts.
void TFormImportar::informo(const TResultadoImportacion& r) {
    // Everything in view: the counts, then every refused row with all its
    // reasons, the warnings, the passed-over title lines and unused columns.
    QStringList lineas;
    for (const TFilaFallida& f : r.fallidas)
        lineas << QStringLiteral("Línea %1: %2").arg(f.linea).arg(aQ(f.motivo).trimmed());
    QStringList notas;
    for (int linea : r.titulos)
        notas << QStringLiteral("Línea %1: %2").arg(linea).arg(aQ(kFilaDeTitulos));
    for (const TFilaFallida& a : r.avisos)
        notas << QStringLiteral("Línea %1: aviso: %2").arg(a.linea).arg(aQ(a.motivo));
    if (!fImportacion->ColumnasSinUso.empty()) {
        QStringList sin_uso;
        for (const std::string& t : fImportacion->ColumnasSinUso) sin_uso << aQ(t);
        notas << QStringLiteral("Columnas que no se usan: %1").arg(sin_uso.join(QStringLiteral(", ")));
    }
    QString texto;
    QMessageBox::Icon icono = QMessageBox::Information;
    // Three headings: stopped part way (warning), all saved (information), or some refused
    // (warning, with the count).
    const int n = static_cast<int>(r.fallidas.size());
    if (r.detenida) {
        icono = QMessageBox::Warning;
        texto = QStringLiteral("La importación se detuvo en la línea %1. Se guardaron %2; "
                               "siga desde la línea %1.")
                    .arg(r.detenida->linea)
                    .arg(paquetes(r.guardados));
        // The stop's reason leads the details, with en_duda on its own line when present.
        lineas.prepend(aQ(r.detenida->motivo + (r.detenida->en_duda.empty()
                                                     ? std::string()
                                                     : "\n" + r.detenida->en_duda)));
    } else if (n == 0) {
        texto = QStringLiteral("Se guardaron %1.").arg(paquetes(r.guardados));
    } else {
        icono = QMessageBox::Warning;
        texto = QStringLiteral("Se guardaron %1. No se guardaron %2:")
                    .arg(paquetes(r.guardados),
                         n == 1 ? QStringLiteral("1 fila") : QStringLiteral("%1 filas").arg(n));
    }
    QMessageBox box(icono, kTitulo, texto, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("Resultado"));
    QStringList todo = lineas + notas;
    // A box taller than the screen shows nothing: past a screenful, the list
    // of rows holds the rest, each row's outcome beside it.
    constexpr qsizetype kALaVista = 30;
    // Past 30 lines the rest is counted instead: 45 lines show 30 plus "… y 15 más".
    if (todo.size() > kALaVista) {
        const qsizetype resto = todo.size() - kALaVista;
        todo = todo.mid(0, kALaVista);
        todo << QStringLiteral("… y %1 más: cada fila dice en la lista qué pasó con ella.").arg(resto);
    }
    // Details are set only when there are any, so a clean save shows only the count.
    if (!todo.isEmpty()) box.setInformativeText(todo.join(QLatin1Char('\n')));
    box.exec();
}

}  // namespace bultera
