/*
 * Builds the dialog that matches each package field to a sheet column. The constructor keeps a
 * short sample of rows, fills one combo per field with the sample's titles, and preselects each
 * combo from the starting profile. Every combo change rebuilds a profile with Perfil() and replays
 * the sample through a throwaway TImportacion in muestro, which fills the preview list. Perfil()
 * starts from the starting profile and replaces only its column map, so the profile's other
 * settings carry over.
 */
#include "ui/frmImportarColumnas.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "records/importacion.h"
#include "shell/text_utils.h"
#include "ui/qt_adapters.h"
#include "ui/ui_comun.h"

namespace bultera {

TFormImportarColumnas::TFormImportarColumnas(Objetos& objetos, const TFilasHoja& filas,
                                             const TPerfilHoja& actual, QWidget* parent)
    : QDialog(parent), fObjetos(objetos), fBase(actual) {
    setObjectName(QStringLiteral("FormImportarColumnas"));
    setWindowTitle(QStringLiteral("Columnas de la planilla"));
    // The title row and the rows the preview shows.
    for (const TFilaHoja& f : filas) {
        // The check runs before each push, so the loop stops at kFilasDeMuestra + 1 rows: the
        // title row plus up to five rows below it.
        if (static_cast<int>(fMuestra.size()) > kFilasDeMuestra) break;
        // Only blank rows before the title row are skipped, so the first row with any non-empty
        // cell becomes the title row. Blank rows after it are kept in the sample.
        if (fMuestra.empty() && std::all_of(f.columnas.begin(), f.columnas.end(),
                                            [](const std::string& c) { return c.empty(); }))
            continue;
        fMuestra.push_back(f);
    }
    if (!fMuestra.empty()) {
        fTitulos = fMuestra.front().columnas;
        // A first title that reads "error", ignoring case and surrounding spaces, is left out of
        // the titles. It is offered in no combo, and index 0 and letter LetraDeColumna(0) then
        // stand for the column after it.
        if (!fTitulos.empty() && LowerCase(Trim(fTitulos[0])) == "error")
            fTitulos.erase(fTitulos.begin());
    }

    auto* campos = new QWidget;
    auto* form = new QFormLayout(campos);
    for (int campo : CamposDeHoja()) {
        auto* combo = new QComboBox(campos);
        combo->setObjectName(QStringLiteral("cmbCampo%1").arg(campo));
        // The "(ninguna)" item carries -1, which Perfil() skips. Each column item carries its
        // index in fTitulos.
        combo->addItem(QStringLiteral("(ninguna)"), -1);
        for (int i = 0; i < static_cast<int>(fTitulos.size()); ++i)
            combo->addItem(QStringLiteral("%1: %2").arg(aQ(LetraDeColumna(i)),
                                                        aQ(fTitulos[static_cast<std::size_t>(i)])),
                           i);
        // The starting profile may name a column by title or by letter. When it resolves to
        // nothing, the combo stays on "(ninguna)". When findData finds no item and returns -1, the
        // index is clamped to 0, which is the same item.
        if (const auto it = actual.columnas.find(campo); it != actual.columnas.end())
            if (const auto col = ColumnaPorTituloOLetra(fTitulos, it->second))
                combo->setCurrentIndex(std::max(0, combo->findData(*col)));
        auto* rotulo = new QLabel(aQ(NombreDeCampo(campo)) + QLatin1Char(':'), campos);
        rotulo->setBuddy(combo);
        form->addRow(rotulo, combo);
        fCombos[campo] = combo;
        // Every change of choice builds the preview again through muestro.
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this] { Comando(this, [this] { muestro(); }); });
    }
    auto* desplazable = new QScrollArea(this);
    desplazable->setWidget(campos);
    desplazable->setWidgetResizable(true);

    auto* vista = new QTreeView(this);
    vista->setObjectName(QStringLiteral("vistaPrevia"));
    vista->setAccessibleName(QStringLiteral("Vista previa"));
    vistaPrevia = new ListAdapter(vista);
    TListView& columnas = vistaPrevia->model();
    for (const char* c :
         {"Nombre Dest.", "Direccion", "Ciudad", "Estado", "Telefono", "C.P.", "Mercaderia"})
        columnas.AddColumn(c, 110);

    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(desplazable, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(arriba, 2);
    layout->addWidget(new QLabel(QStringLiteral("Las primeras filas, como se guardarían:"), this));
    layout->addWidget(vista, 1);
    layout->addWidget(botones);
    resize(760, 640);
    // The first preview already shows the preselected match.
    muestro();
}

TFormImportarColumnas::~TFormImportarColumnas() = default;

// Copies fBase and clears only its column map, then adds one entry for each combo that has a
// column chosen.
TPerfilHoja TFormImportarColumnas::Perfil() const {
    TPerfilHoja p = fBase;
    p.columnas.clear();
    for (const auto& [campo, combo] : fCombos) {
        const int col = combo->currentData().toInt();
        if (col < 0) continue;
        // col is a combo's item data, so it is always a valid index into fTitulos.
        const std::string& titulo = fTitulos[static_cast<std::size_t>(col)];
        // A title the row repeats, or none, is kept by its letter.
        const bool unico = !Trim(titulo).empty() &&
                           ColumnaPorTituloOLetra(fTitulos, titulo) == std::optional<int>(col);
        // unico holds only when looking the title up again gives back this same column. Otherwise
        // the letter from LetraDeColumna(col) is stored, so the saved match still points at this
        // column.
        p.columnas[campo] = unico ? titulo : LetraDeColumna(col);
    }
    return p;
}

// Works on a fresh TImportacion and a fresh TEmisor each time, so nothing from earlier previews or
// from the import window is touched.
void TFormImportarColumnas::muestro() {
    TImportacion prueba(fObjetos);
    prueba.Perfil = Perfil();
    TEmisor emisor;
    try {
        prueba.Leer(fMuestra, emisor);
    } catch (const std::exception&) {
        // A match still being chosen: nothing to show yet.
    }
    // The listing runs even after a failed read and shows whatever prueba holds then.
    TListView& lista = vistaPrevia->model();
    prueba.Listar_Paquetes(lista);
}

}  // namespace bultera
