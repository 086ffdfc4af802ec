#pragma once

#include <QDialog>
#include <map>
#include <vector>

#include "records/importacion_titulos.h"
#include "shell/hoja_calculo.h"

class QComboBox;

namespace bultera {

struct Objetos;
class ListAdapter;

// "Columnas…" of the import window: each field of a package with a combo of
// the sheet's columns, and the first rows as they would be stored with that
// match, shown again at every change.
class TFormImportarColumnas : public QDialog {
    Q_OBJECT
public:
    // `filas`: the sheet as read, its title row first; `actual`: the match
    // to start from.
    TFormImportarColumnas(Objetos& objetos, const TFilasHoja& filas, const TPerfilHoja& actual,
                          QWidget* parent = nullptr);
    ~TFormImportarColumnas() override;

    // The match as the combos leave it (no name).
    TPerfilHoja Perfil() const;

    // Rows shown in the preview.
    static constexpr int kFilasDeMuestra = 5;

private:
    void muestro();

    Objetos& fObjetos;
    TFilasHoja fMuestra;
    TPerfilHoja fBase;
    std::vector<std::string> fTitulos;
    std::map<int, QComboBox*> fCombos;
    ListAdapter* vistaPrevia;
};

}  // namespace bultera
