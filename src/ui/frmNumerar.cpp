#include "ui/frmNumerar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QStringList>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "data/DbObj.h"
#include "data/otra_conexion.h"
#include "records/Config.h"
#include "records/Despacho.h"
#include "records/Objetos.h"
#include "records/Saca.h"
#include "records/lote_impresion.h"
#include "records/numerable.h"
#include "records/paquete.h"
#include "numbering/pasada_numeracion.h"
#include "shell/Funciones.h"
#include "startup/carril_numeracion.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

QString unidos(const std::vector<std::string>& textos) {
    QStringList lineas;
    for (const std::string& t : textos) lineas << aQ(t);
    return lineas.join(QLatin1Char('\n'));
}

TipoLote TipoDeLote(const numeracion::Numerable& nivel) {
    switch (nivel.TipoNumeracion()) {
        case 2:
            return TipoLote::Sacas;
        case 3:
            return TipoLote::Despachos;
        default:
            return TipoLote::Paquetes;
    }
}

// The explanation of a refused secure connection inside a record's text
// (it ends with its technical detail), without what the read said before it;
// empty for any other text.
QString falloTls(const QString& texto) {
    static const QString detalle = QStringLiteral("\nDetalle técnico: ");
    if (!texto.contains(detalle)) return {};
    static const QString lectura = QStringLiteral("No se pudo leer la respuesta del servicio postal: ");
    const qsizetype desde = texto.indexOf(lectura);
    return desde < 0 ? texto : texto.mid(desde + lectura.size());
}

}  // namespace

TformNumerar::TformNumerar(Objetos& objetos, numeracion::Numerable& nivel, NivelPropio propio,
                           const char* nombre, const QString& titulo, const QString& boton,
                           const std::vector<Columna>& columnas, int columnaTracking,
                           int columnaError, bool imprimir, QWidget* parent)
    : QDialog(parent),
      fObjetos(objetos),
      fNivel(nivel),
      fPropio(std::move(propio)),
      fColumnaTracking(columnaTracking),
      fColumnaError(columnaError) {
    setObjectName(QString::fromLatin1(nombre));
    setWindowTitle(titulo);
    setModal(true);

    fVista = new QTreeView(this);
    fVista->setObjectName(QStringLiteral("lista"));
    fVista->setAccessibleName(titulo);
    fLista = new ListAdapter(fVista, true);
    fLista->iconos({QIcon(QStringLiteral(":/iconos/pendiente.svg")),
                    QIcon(QStringLiteral(":/iconos/numerado.svg")),
                    QIcon(QStringLiteral(":/iconos/fallido.svg")),
                    QIcon(QStringLiteral(":/iconos/en_curso.svg"))});
    // The first column also holds the tick box and the row's picture.
    for (std::size_t i = 0; i < columnas.size(); ++i)
        fLista->model().AddColumn(columnas[i].titulo, columnas[i].ancho + (i == 0 ? 36 : 0));
    fLista->columnaElastica(columnaError);
    fVista->setContextMenuPolicy(Qt::ActionsContextMenu);

    progreso = new QProgressBar(this);
    progreso->setObjectName(QStringLiteral("progreso"));
    progreso->setAccessibleName(QStringLiteral("Progreso"));
    progreso->setFormat(QStringLiteral("%v de %m"));
    muestroProgreso(0, 0);
    lblEstado = new QLabel(this);
    lblEstado->setObjectName(QStringLiteral("estado"));

    auto* pie = new QHBoxLayout;
    if (imprimir) {
        chkImprimir = new QCheckBox(QStringLiteral("&Imprimir Etiquetas"), this);
        chkImprimir->setObjectName(QStringLiteral("chkImprimir"));
        pie->addWidget(chkImprimir);
    }
    // Requests out at once: the service's latency, not this machine, sets the pace.
    spnConexiones = new QSpinBox(this);
    spnConexiones->setObjectName(QStringLiteral("spnConexiones"));
    spnConexiones->setRange(1, numeracion::kMaxConexiones);
    spnConexiones->setValue(ConexionesDeNumeracion());
    spnConexiones->setAccessibleName(QStringLiteral("Conexiones"));
    spnConexiones->setToolTip(
        QStringLiteral("Pedidos al servicio postal a la vez (1: uno después del otro)"));
    auto* lblConexiones = new QLabel(QStringLiteral("&Conexiones:"), this);
    lblConexiones->setBuddy(spnConexiones);
    pie->addWidget(lblConexiones);
    pie->addWidget(spnConexiones);
    pie->addWidget(progreso, 1);
    btnDetener = new QPushButton(QStringLiteral("&Detener"), this);
    btnDetener->setObjectName(QStringLiteral("btnDetener"));
    btnDetener->setToolTip(QStringLiteral("Termina la numeración después de los registros en curso"));
    btnDetener->setEnabled(false);
    btnDetener->setAutoDefault(false);
    btnEnviar = new QPushButton(QIcon(QStringLiteral(":/iconos/enviar.svg")), boton, this);
    btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
    btnEnviar->setAutoDefault(false);
    pie->addWidget(btnDetener);
    pie->addWidget(btnEnviar);
    connect(btnEnviar, &QPushButton::clicked, this,
            [this] { Comando(this, [this] { btnEnviarClick(); }); });
    connect(btnDetener, &QPushButton::clicked, this, [this] { btnDetenerClick(); });
    // Every way a tick changes reaches the pass: a click changes one row, a
    // command over all rows resets the model.
    connect(fLista, &QAbstractItemModel::dataChanged, this, [this] { marcas(); });
    connect(fLista, &QAbstractItemModel::modelReset, this, [this] { marcas(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fVista, 1);
    layout->addWidget(lblEstado);
    layout->addLayout(pie);
    resize(std::max(640, fLista->anchoDeColumnas() + 24), 380);
}

void TformNumerar::accion(const char* nombre, const QString& texto, void (TformNumerar::*metodo)(),
                          const QKeySequence& atajo) {
    AccionDeLista(fVista, nombre, texto, atajo, [this, metodo] { (this->*metodo)(); });
}

void TformNumerar::separador() {
    auto* s = new QAction(fVista);
    s->setSeparator(true);
    fVista->addAction(s);
}

void TformNumerar::accionEnviarSinVerificar() {
    // A record the checks before buying held back ("No enviado: …") goes
    // when the operator says so, one row at a time.
    separador();
    accion("EnviarSinVerificar1", QStringLiteral("Enviar sin verificar"),
           &TformNumerar::EnviarSinVerificar1Click);
}

void TformNumerar::listado() {
    TListView& modelo = fLista->model();
    for (int i = 0; i < modelo.Count(); ++i) modelo.Item(i).ImageIndex = kIconoNeutro;
    modelo.Changed();
}

int TformNumerar::filaDe(int id) const {
    for (int i = 0; i < fLista->model().Count(); ++i)
        if (fLista->model().Item(i).Data == id) return i;
    return -1;
}

// What the window and the pass's thread share.
struct TformNumerar::Trabajo {
    std::thread hilo;
    std::unique_ptr<CarrilDeNumeracion> principal;  // the pass's own connection and objects
    std::mutex m;
    std::set<int> marcados;                           // the rows ticked now
    numeracion::PasadaNumeracion* pasada = nullptr;  // while the thread walks
    bool detener = false;
    std::atomic<bool> terminado = false;
    std::atomic<bool> sin_preguntas = false;  // the window is going: ask nothing
    bool cerrar = false;                      // close the window once the pass ends
};

TformNumerar::~TformNumerar() {
    if (!fTrabajo) return;
    // Only a window destroyed outright gets here during a pass: the pass is
    // stopped after its request in flight, and nothing more is asked.
    // The events below may end the pass (termine takes fTrabajo): hold it here.
    const std::shared_ptr<Trabajo> t = fTrabajo;
    t->sin_preguntas = true;
    btnDetenerClick();
    while (!t->terminado) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (t->hilo.joinable()) t->hilo.join();
}

bool TformNumerar::EnCurso(int id) const {
    return fTrabajo != nullptr && fEnLaPasada.count(id) > 0 && fConResultado.count(id) == 0;
}

std::size_t TformNumerar::porHacer() const {
    const std::set<int> ahora = marcados();
    std::size_t n = 0;
    for (int id : fEnLaPasada)
        if (!fConResultado.count(id) && (fSoloElegido || ahora.count(id))) ++n;
    return n;
}

QString TformNumerar::Resumen() const {
    const auto n = [](int k, const char* uno, const char* varios) {
        return QStringLiteral("%1 %2").arg(k).arg(QString::fromUtf8(k == 1 ? uno : varios));
    };
    QStringList partes{n(fCuentas.numerados, "numerado", "numerados"),
                       n(fCuentas.noEnviados, "no enviado (avisos)", "no enviados (avisos)"),
                       n(fCuentas.desmarcados, "desmarcado", "desmarcados"),
                       n(fCuentas.conError, "con error", "con error")};
    if (fCuentas.desconocidos > 0)
        partes << n(fCuentas.desconocidos, "de resultado desconocido", "de resultado desconocido");
    if (fCuentas.omitidos > 0)
        partes << n(fCuentas.omitidos, "en otra numeración", "en otra numeración");
    if (fCuentas.sinProcesar > 0) partes << n(fCuentas.sinProcesar, "sin procesar", "sin procesar");
    return partes.join(QStringLiteral(", "));
}

std::set<int> TformNumerar::marcados() const {
    std::set<int> ids;
    for (int i = 0; i < fLista->model().Count(); ++i)
        if (fLista->model().Item(i).Checked) ids.insert(fLista->model().Item(i).Data);
    return ids;
}

void TformNumerar::btnEnviarClick() {
    if (fTrabajo != nullptr) return;
    std::vector<int> ids;
    for (int i = 0; i < fLista->model().Count(); ++i)
        if (fLista->model().Item(i).Checked) ids.push_back(fLista->model().Item(i).Data);
    fSoloElegido = false;
    enviar(ids, false);
}

void TformNumerar::EnviarSinVerificar1Click() {
    if (fTrabajo != nullptr) return;
    const int id = fLista->idSeleccionado();
    if (id == 0 || !confirmoSinVerificar(id)) return;
    // That row alone: the ticks of the others are no part of this pass.
    fSoloElegido = true;
    enviar({id}, true);
}

bool TformNumerar::confirmoSinVerificar(int id) {
    const QString cual = aQ(pongo_ceros_id(id, 8));
    std::string nunca, avisos;
    {
        const std::unique_ptr<numeracion::Numerable> propio = fPropio();
        if (!propio->CargoParaNumerar(id)) return false;
        nunca = propio->NuncaEnviar();
        if (nunca.empty()) avisos = propio->NoEnviar();
    }
    if (!nunca.empty()) {
        AvisoError(this, QStringLiteral("No se puede enviar %1: %2").arg(cual, aQ(nunca)));
        return false;
    }
    QString texto = QStringLiteral("Se comprará la etiqueta de %1").arg(cual);
    if (avisos.empty()) {
        texto += QStringLiteral(" sin verificarla. ¿Enviar igual?");
    } else {
        QString porque = aQ(avisos);
        if (!porque.endsWith(QLatin1Char('.'))) porque += QLatin1Char('.');
        texto += QStringLiteral(" aunque: %1 ¿Enviar igual?").arg(porque);
    }
    QMessageBox caja(QMessageBox::Warning, QStringLiteral("Enviar sin verificar"), texto,
                     QMessageBox::Yes | QMessageBox::No, this);
    caja.setDefaultButton(QMessageBox::No);
    caja.setEscapeButton(QMessageBox::No);
    caja.setObjectName(QStringLiteral("confirmoSinVerificar"));
    return caja.exec() == QMessageBox::Yes;
}

void TformNumerar::enviar(const std::vector<int>& ids, bool sinVerificar) {
    if (ids.empty()) return;

    const int conexiones = spnConexiones->value();
    try {
        GuardarConexionesDeNumeracion(conexiones);
    } catch (const std::exception&) {
        // Not kept for next time: this pass uses it all the same.
    }
    auto t = std::make_shared<Trabajo>();
    // The pass's own connection and objects, with the settings as saved now.
    t->principal = std::make_unique<CarrilDeNumeracion>(fObjetos.dbBultera,
                                                        fNivel.TipoNumeracion(), std::nullopt);
    t->marcados.insert(ids.begin(), ids.end());
    fTrabajo = t;
    fFallas.clear();
    fLote.reset();
    if (chkImprimir != nullptr && chkImprimir->isChecked()) {
        const OpcionesDeImpresion opciones = LeerOpcionesDeImpresion();
        if (opciones.UnTrabajoPorLote)
            fLote = std::make_unique<ImpresionDePasada>(
                fObjetos.dbBultera, *fObjetos._Configuracion, TipoDeLote(fNivel),
                opciones.Formato);
    }
    fEnLaPasada = std::set<int>(ids.begin(), ids.end());
    fConResultado.clear();
    fCuentas = {};
    btnEnviar->setEnabled(false);
    btnDetener->setEnabled(true);
    muestroProgreso(0, ids.size());
    lblEstado->setText(QStringLiteral("Numerando…"));
    t->hilo = std::thread([this, t, ids, sinVerificar, conexiones] {
        correr(*t, ids, sinVerificar, conexiones);
    });
}

void TformNumerar::correr(Trabajo& t, std::vector<int> ids, bool sinVerificar, int conexiones) {
    std::size_t total = 0, sin_procesar = 0;
    QString fallo;
    try {
        numeracion::PasadaNumeracion pasada(t.principal->Nivel());
        pasada.Conexiones = conexiones;
        pasada.NuevoCarril = [&t] {
            return std::make_unique<CarrilDeNumeracion>(
                t.principal->Base(), t.principal->Nivel().TipoNumeracion(), std::nullopt);
        };
        if (sinVerificar) pasada.EnviarSinVerificar.insert(ids.begin(), ids.end());
        pasada.AlAvanzar = [this](std::size_t hechos, std::size_t todos, int id) {
            QMetaObject::invokeMethod(
                this, [this, hechos, todos, id] { avanzo(hechos, todos, id); }, Qt::QueuedConnection);
        };
        pasada.AlTerminarRegistro = [this](const numeracion::ResultadoNumeracion& r) {
            QMetaObject::invokeMethod(this, [this, r] { termino(r); }, Qt::QueuedConnection);
        };
        pasada.ConfirmarReenvio = [this, &t](int id, const std::string& motivo) {
            if (t.sin_preguntas) return false;
            bool si = false;
            QMetaObject::invokeMethod(
                this, [&] { si = !t.sin_preguntas && confirmo(id, motivo); },
                Qt::BlockingQueuedConnection);
            return si;
        };
        pasada.SigueElegido = [&t](int id) {
            std::lock_guard<std::mutex> bloqueo(t.m);
            return t.marcados.count(id) > 0;
        };
        pasada.Preparar(ids);
        const std::string aviso = numeracion::AvisoRespuestasAjenas(pasada.RespuestasAjenas());
        if (!aviso.empty())
            QMetaObject::invokeMethod(
                this, [this, aviso] { fFallas << aQ(aviso); }, Qt::QueuedConnection);
        // The window reaches the pass only while it exists, whatever way the
        // walk ends (a failure throws out of it).
        struct Soltar {
            Trabajo& t;
            ~Soltar() {
                std::lock_guard<std::mutex> bloqueo(t.m);
                t.pasada = nullptr;
            }
        };
        {
            std::lock_guard<std::mutex> bloqueo(t.m);
            t.pasada = &pasada;
            // Ticked or stopped before the walk began.
            for (int id : t.marcados) pasada.Agregar(id);
            if (t.detener) pasada.Detener();
        }
        {
            const Soltar soltar{t};
            pasada.Ejecutar();
        }
        total = pasada.Total();
        sin_procesar = pasada.SinProcesar();
    } catch (const std::exception& e) {
        fallo = aQ(e.what());
    }
    t.terminado = true;
    QMetaObject::invokeMethod(
        this, [this, total, sin_procesar, fallo] { termine(total, sin_procesar, fallo); },
        Qt::QueuedConnection);
}

void TformNumerar::muestroProgreso(std::size_t hechos, std::size_t total) {
    // An empty bar until there is something to count: "0 de 1" would be false.
    progreso->setTextVisible(total > 0);
    progreso->setMaximum(std::max<int>(static_cast<int>(total), 1));
    progreso->setValue(static_cast<int>(hechos));
}

void TformNumerar::avanzo(std::size_t, std::size_t, int id) {
    // Counted by the window: what the pass handled, and what is still
    // ticked for it (a row unticked meanwhile is not counted).
    const std::size_t hechos = fConResultado.size();
    const std::size_t total = hechos + porHacer();
    muestroProgreso(hechos, total);
    // The row shows its request is out until its result comes.
    if (const int fila = filaDe(id); fila >= 0) {
        fLista->model().Item(fila).ImageIndex = kIconoEnCurso;
        fLista->model().Changed();
    }
    if (fTrabajo && !btnDetener->isEnabled()) return;  // "Deteniendo…" stays
    QStringList enCurso;
    for (int i = 0; i < fLista->model().Count(); ++i)
        if (fLista->model().Item(i).ImageIndex == kIconoEnCurso)
            enCurso << aQ(pongo_ceros_id(fLista->model().Item(i).Data, 8));
    // Ids as the list shows them.
    if (enCurso.size() > 1)
        lblEstado->setText(QStringLiteral("Numerando %1 (%2 en curso)")
                               .arg(enCurso.join(QStringLiteral(", ")))
                               .arg(enCurso.size()));
    else
        lblEstado->setText(QStringLiteral("Numerando %1 de %2: %3")
                               .arg(hechos + 1)
                               .arg(total)
                               .arg(aQ(pongo_ceros_id(id, 8))));
}

void TformNumerar::termine(std::size_t total, std::size_t sinProcesar, const QString& fallo) {
    if (!fTrabajo) return;
    std::shared_ptr<Trabajo> t = std::move(fTrabajo);
    t->hilo.join();
    btnDetener->setEnabled(false);
    btnEnviar->setEnabled(true);
    if (!fallo.isEmpty()) fFallas << fallo;
    (void)total;
    // Records of the pass without a result: unticked meanwhile, or left
    // when the pass stopped.
    const std::set<int> ahora = marcados();
    for (int id : fEnLaPasada) {
        if (fConResultado.count(id)) continue;
        if (fSoloElegido || ahora.count(id))
            ++fCuentas.sinProcesar;
        else
            ++fCuentas.desmarcados;
    }
    (void)sinProcesar;
    // Rows whose request never went (unticked meanwhile, stopped while the
    // service was busy) are pending again.
    for (int i = 0; i < fLista->model().Count(); ++i)
        if (fLista->model().Item(i).ImageIndex == kIconoEnCurso)
            fLista->model().Item(i).ImageIndex = kIconoNeutro;
    fLista->model().Changed();
    const std::size_t hechos = fConResultado.size();
    muestroProgreso(hechos, hechos + static_cast<std::size_t>(fCuentas.sinProcesar));
    const QString resumen = Resumen();
    lblEstado->setText(
        (fCuentas.sinProcesar > 0 ? QStringLiteral("Numeración detenida: ")
                                  : QStringLiteral("Numeración terminada: ")) +
        resumen);
    if (fLote) {
        // The numbers are stored: what is gathered prints now, as one job.
        std::unique_ptr<ImpresionDePasada> impresion = std::move(fLote);
        impresion->Terminar();
        QStringList enviados;
        for (const std::string& e : impresion->Enviados()) enviados << aQ(e);
        if (!enviados.isEmpty())
            lblEstado->setText(lblEstado->text() + QStringLiteral(". ") +
                               enviados.join(QStringLiteral(". ")));
        if (const std::vector<int> sin = impresion->NoImpresos(); !sin.empty())
            fFallas << QStringLiteral("%1\nNúmeros guardados; sin imprimir: %2")
                           .arg(aQ(impresion->Falla()), aQ(RangosDeIds(sin)));
    }
    if (!fFallas.isEmpty() && !t->sin_preguntas) {
        QString texto = resumen + QStringLiteral("\n\n") + fFallas.join(QLatin1Char('\n'));
        if (fCuentas.sinProcesar > 0)
            texto += QStringLiteral("\n\nLa numeración se interrumpió: %1 sin procesar.")
                         .arg(fCuentas.sinProcesar);
        AvisoError(this, texto);
    }
    if (t->cerrar) close();
}

void TformNumerar::marcas() {
    // "Enviar sin verificar" sends its one row; "Detener" ends it.
    if (!fTrabajo || fSoloElegido) return;
    const std::set<int> ahora = marcados();
    std::lock_guard<std::mutex> bloqueo(fTrabajo->m);
    for (int id : ahora)
        if (!fTrabajo->marcados.count(id) && fTrabajo->pasada) {
            fTrabajo->pasada->Agregar(id);
            fEnLaPasada.insert(id);
        }
    fTrabajo->marcados = ahora;
}

void TformNumerar::termino(const numeracion::ResultadoNumeracion& r) {
    using numeracion::Desenlace;
    if (fEnLaPasada.count(r.id)) {
        fConResultado.insert(r.id);
        switch (r.desenlace) {
            case Desenlace::Numerado:
                ++fCuentas.numerados;
                break;
            case Desenlace::NoAdmitido:
                ++fCuentas.noEnviados;
                break;
            case Desenlace::Omitido:
                ++fCuentas.omitidos;
                break;
            case Desenlace::Desconocido:
                ++fCuentas.desconocidos;
                break;
            default:
                ++fCuentas.conError;
                break;
        }
    }
    const int fila = filaDe(r.id);
    if (fila < 0) return;  // a reply kept by an earlier pass, for a record not listed here
    TListView& modelo = fLista->model();
    TListItem& item = modelo.Item(fila);
    item.SubItems.resize(static_cast<std::size_t>(modelo.ColumnCount() - 1));
    std::string& tracking = item.SubItems[static_cast<std::size_t>(fColumnaTracking - 1)];
    std::string& error = item.SubItems[static_cast<std::size_t>(fColumnaError - 1)];
    QString texto = unidos(r.textos);
    switch (r.desenlace) {
        case Desenlace::Numerado:
            item.ImageIndex = kIconoNumerado;
            tracking = r.numero;
            error = deQ(texto);
            // A number that came back wrong: kept, and said at the end.
            if (!r.textos.empty())
                fFallas << QStringLiteral("%1: %2").arg(aQ(std::to_string(r.id)), texto);
            break;
        case Desenlace::Omitido:
            // Another pass has it: nothing went wrong with this one.
            item.ImageIndex = kIconoNeutro;
            error = deQ(texto);
            break;
        case Desenlace::Error:
        case Desenlace::Desconocido:
            // An unknown one waits for the operator: said at the end as well.
            // A refused secure connection is the service's, not the record's:
            // said once, as itself.
            if (const QString tls = falloTls(texto); !tls.isEmpty()) {
                if (!fFallas.contains(tls)) fFallas << tls;
            } else {
                fFallas << QStringLiteral("%1: %2").arg(aQ(std::to_string(r.id)), texto);
            }
            [[fallthrough]];
        default:
            item.ImageIndex = kIconoFallido;
            error = deQ(texto);
            break;
    }
    modelo.Changed();
    if (r.desenlace == Desenlace::Numerado && fLote) {
        fLote->Numerado(r.id);
    } else if (r.desenlace == Desenlace::Numerado && chkImprimir != nullptr &&
               chkImprimir->isChecked()) {
        // Printed from an object of the window's own: the record is loaded
        // there again, with the documents the pass stored, never into the one an
        // open editor is using. The number is stored whatever the printer does.
        try {
            if (!fNivelImpresion) fNivelImpresion = fPropio();
            if (fNivelImpresion->CargoConDocumentos(r.id)) fNivelImpresion->ImprimirNumerado();
        } catch (const std::exception& e) {
            fFallas << QStringLiteral("%1: no se imprimió: %2").arg(r.id).arg(aQ(e.what()));
        }
    }
    if (fTrabajo) {
        const std::size_t hechos = fConResultado.size();
        muestroProgreso(hechos, hechos + porHacer());
    }
}

bool TformNumerar::confirmo(int id, const std::string& motivo) {
    QMessageBox caja(
        QMessageBox::Warning, QStringLiteral("Resultado desconocido"),
        QStringLiteral("%1 %2: resultado desconocido.").arg(aQ(fNivel.NombreNivel())).arg(id),
        QMessageBox::Yes | QMessageBox::No, this);
    caja.setInformativeText(aQ(motivo) + QStringLiteral("\n\n¿Enviarlo de nuevo?"));
    caja.setDefaultButton(QMessageBox::No);
    caja.setObjectName(QStringLiteral("confirmoReenvio"));
    return caja.exec() == QMessageBox::Yes;
}

void TformNumerar::btnDetenerClick() {
    if (fTrabajo == nullptr) return;
    {
        std::lock_guard<std::mutex> bloqueo(fTrabajo->m);
        fTrabajo->detener = true;
        if (fTrabajo->pasada) fTrabajo->pasada->Detener();
    }
    btnDetener->setEnabled(false);
    lblEstado->setText(QStringLiteral("Deteniendo después del registro en curso…"));
}

namespace {

// Closing during a pass asks first; yes stops it as "Detener" does and the
// window closes once the request in flight is answered.
bool confirmoCierre(QWidget* parent) {
    QMessageBox caja(QMessageBox::Question, QStringLiteral("Numeración en curso"),
                     QStringLiteral("¿Detener la numeración y cerrar la ventana?"),
                     QMessageBox::Yes | QMessageBox::No, parent);
    caja.setInformativeText(
        QStringLiteral("La ventana se cierra cuando llegue la respuesta del pedido en curso."));
    caja.setDefaultButton(QMessageBox::No);
    caja.setObjectName(QStringLiteral("confirmoCierre"));
    return caja.exec() == QMessageBox::Yes;
}

}  // namespace

void TformNumerar::Errores1Click() {
    const int id = fLista->idSeleccionado();
    if (id == 0) return;
    const std::unique_ptr<numeracion::Numerable> propio = fPropio();
    if (!propio->CargoParaNumerar(id)) return;
    const std::vector<std::string>& errores = propio->ErroresNumeracion();
    if (errores.empty()) return;
    QMessageBox caja(QMessageBox::NoIcon, windowTitle(), unidos(errores), QMessageBox::Ok, this);
    caja.setObjectName(QStringLiteral("errores"));
    caja.exec();
}

void TformNumerar::reject() {
    if (fTrabajo == nullptr) return QDialog::reject();
    if (fTrabajo->cerrar || !confirmoCierre(this)) return;
    if (fTrabajo == nullptr) return QDialog::reject();  // it ended while the question was up
    fTrabajo->cerrar = true;
    btnDetenerClick();
}

void TformNumerar::closeEvent(QCloseEvent* event) {
    if (fTrabajo != nullptr) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace bultera
