#include "ui/frmNumerar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "records/Config.h"
#include "records/Objetos.h"
#include "records/numerable.h"
#include "records/pasada_numeracion.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

namespace {

QString unidos(const std::vector<std::string>& textos) {
    QStringList lineas;
    for (const std::string& t : textos) lineas << aQ(t);
    return lineas.join(QLatin1Char('\n'));
}

}  // namespace

TformNumerar::TformNumerar(Objetos& objetos, numeracion::Numerable& nivel, const char* nombre,
                           const QString& titulo, const QString& boton,
                           const std::vector<Columna>& columnas, int columnaTracking,
                           int columnaError, bool imprimir, QWidget* parent)
    : QDialog(parent),
      fObjetos(objetos),
      fNivel(nivel),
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
                    QIcon(QStringLiteral(":/iconos/fallido.svg"))});
    // The first column also holds the tick box and the row's picture.
    for (std::size_t i = 0; i < columnas.size(); ++i)
        fLista->model().AddColumn(columnas[i].titulo, columnas[i].ancho + (i == 0 ? 36 : 0));
    fLista->columnaElastica(columnaError);
    fVista->setContextMenuPolicy(Qt::ActionsContextMenu);

    progreso = new QProgressBar(this);
    progreso->setObjectName(QStringLiteral("progreso"));
    progreso->setAccessibleName(QStringLiteral("Progreso"));
    progreso->setFormat(QStringLiteral("%v de %m"));
    progreso->setValue(0);
    progreso->setMaximum(1);
    lblEstado = new QLabel(this);
    lblEstado->setObjectName(QStringLiteral("estado"));

    auto* pie = new QHBoxLayout;
    if (imprimir) {
        chkImprimir = new QCheckBox(QStringLiteral("&Imprimir Etiquetas"), this);
        chkImprimir->setObjectName(QStringLiteral("chkImprimir"));
        pie->addWidget(chkImprimir);
    }
    pie->addWidget(progreso, 1);
    btnDetener = new QPushButton(QStringLiteral("&Detener"), this);
    btnDetener->setObjectName(QStringLiteral("btnDetener"));
    btnDetener->setToolTip(QStringLiteral("Termina la numeración después del registro en curso"));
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

void TformNumerar::btnEnviarClick() {
    if (fPasada != nullptr) return;
    // Settings changed since the window opened count for this pass.
    fObjetos._Configuracion->Cargo();
    fNivel.Cargo_Config();
    std::vector<int> ids;
    for (int i = 0; i < fLista->model().Count(); ++i)
        if (fLista->model().Item(i).Checked) ids.push_back(fLista->model().Item(i).Data);
    if (ids.empty()) return;

    numeracion::PasadaNumeracion pasada(fNivel);
    pasada.AlAvanzar = [this](std::size_t hechos, std::size_t total, int id) {
        progreso->setMaximum(static_cast<int>(total));
        progreso->setValue(static_cast<int>(hechos));
        lblEstado->setText(QStringLiteral("Numerando %1 de %2: %3")
                               .arg(hechos + 1)
                               .arg(total)
                               .arg(aQ(std::to_string(id))));
        // Shown before a request that may take a while; input waits for the row's end.
        progreso->repaint();
        lblEstado->repaint();
    };
    pasada.AlTerminarRegistro = [this](const numeracion::ResultadoNumeracion& r) { termino(r); };
    pasada.ConfirmarReenvio = [this](int id, const std::string& motivo) {
        return confirmo(id, motivo);
    };
    pasada.Preparar(ids);

    fPasada = &pasada;
    fFallas.clear();
    btnEnviar->setEnabled(false);
    btnDetener->setEnabled(true);
    struct Restauro {
        TformNumerar* w;
        ~Restauro() {
            w->fPasada = nullptr;
            w->btnDetener->setEnabled(false);
            w->btnEnviar->setEnabled(true);
        }
    } restauro{this};

    // Between two records the operator may scroll, tick, read errors or stop.
    while (pasada.Siguiente()) QApplication::processEvents();

    const auto hechos = pasada.Total() - pasada.SinProcesar();
    progreso->setMaximum(std::max<int>(static_cast<int>(pasada.Total()), 1));
    progreso->setValue(static_cast<int>(hechos));
    if (pasada.SinProcesar() > 0)
        lblEstado->setText(
            QStringLiteral("Numeración detenida: %1 sin procesar").arg(pasada.SinProcesar()));
    else
        lblEstado->setText(QStringLiteral("Numeración terminada"));
    if (!fFallas.isEmpty()) {
        QString texto = fFallas.join(QLatin1Char('\n'));
        if (pasada.SinProcesar() > 0)
            texto += QStringLiteral("\n\nLa numeración se interrumpió: %1 sin procesar.")
                         .arg(pasada.SinProcesar());
        AvisoError(this, texto);
    }
}

void TformNumerar::termino(const numeracion::ResultadoNumeracion& r) {
    using numeracion::Desenlace;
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
            error.clear();
            break;
        case Desenlace::Omitido:
            // Another pass has it: nothing went wrong with this one.
            item.ImageIndex = kIconoNeutro;
            error = deQ(texto);
            break;
        case Desenlace::Error:
            fFallas << QStringLiteral("%1: %2").arg(aQ(std::to_string(r.id)), texto);
            [[fallthrough]];
        default:
            item.ImageIndex = kIconoFallido;
            error = deQ(texto);
            break;
    }
    modelo.Changed();
    fVista->viewport()->repaint();
    if (r.desenlace == Desenlace::Numerado && chkImprimir != nullptr && chkImprimir->isChecked())
        fNivel.ImprimirNumerado();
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
    if (fPasada == nullptr) return;
    fPasada->Detener();
    btnDetener->setEnabled(false);
    lblEstado->setText(QStringLiteral("Deteniendo después del registro en curso…"));
}

void TformNumerar::Errores1Click() {
    const int id = fLista->idSeleccionado();
    if (id == 0 || !fNivel.CargoParaNumerar(id)) return;
    const std::vector<std::string>& errores = fNivel.ErroresNumeracion();
    if (errores.empty()) return;
    QMessageBox caja(QMessageBox::NoIcon, windowTitle(), unidos(errores), QMessageBox::Ok, this);
    caja.setObjectName(QStringLiteral("errores"));
    caja.exec();
}

void TformNumerar::reject() {
    // The window stays while a record is under way: leaving asks for a stop.
    if (fPasada != nullptr) {
        btnDetenerClick();
        return;
    }
    QDialog::reject();
}

void TformNumerar::closeEvent(QCloseEvent* event) {
    if (fPasada != nullptr) {
        btnDetenerClick();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace bultera
