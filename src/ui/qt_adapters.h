#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/combo_model.h"
#include "platform/list_model.h"
#include "shell/Funciones.h"

class QComboBox;
class QTreeView;

namespace bultera {

inline QString aQ(const std::string& s) { return QString::fromStdString(s); }
inline std::string deQ(const QString& s) { return s.toStdString(); }
inline TDate aTDate(const QDate& d) {
    return TDate{std::chrono::year{d.year()}, std::chrono::month{static_cast<unsigned>(d.month())},
                 std::chrono::day{static_cast<unsigned>(d.day())}};
}
inline QDate aQDate(TDate d) {
    return QDate(static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                 static_cast<int>(static_cast<unsigned>(d.day())));
}

// Shows a coded combo box model in a QComboBox and carries the operator's
// choice back into it. The records fill and select through model(); the
// signal tells the window about the operator's own changes only, as a
// change made by code (a paired combo brought into step) must not echo.
class ComboAdapter : public QObject {
    Q_OBJECT
public:
    explicit ComboAdapter(QComboBox* view);
    ~ComboAdapter() override;

    TComboBox& model() { return fModel; }
    QComboBox* view() const { return fView; }

signals:
    void cambiadoPorOperador();

private:
    void reload();
    void showSelection();

    TComboBox fModel;
    QComboBox* fView;
    bool fSyncing = false;
};

// A report list: the rows of a TListView shown in a QTreeView. The id stays
// in the model's row (Qt::UserRole of column 0); the check boxes and the
// selected row travel back into the TListView.
class ListAdapter : public QAbstractTableModel {
    Q_OBJECT
public:
    ListAdapter(QTreeView* view, bool casillas = false);
    ~ListAdapter() override;

    TListView& model() { return fModel; }
    const TListView& model() const { return fModel; }
    QTreeView* view() const { return fView; }
    // Columns to right-align, by position.
    void alinearDerecha(std::vector<int> columnas) { fDerecha = std::move(columnas); }
    // Columns to centre, by position.
    void centrar(std::vector<int> columnas) { fCentradas = std::move(columnas); }
    // The column that takes the width left over, instead of the last one.
    void columnaElastica(int columna);
    // The pictures of the rows' ImageIndex, shown in the first column.
    void iconos(std::vector<QIcon> lista) { fIconos = std::move(lista); }
    // Rows drawn greyed (a record that stays listed but is out of the work).
    void apagadas(std::function<bool(const TListItem&)> apagada) { fApagada = std::move(apagada); }
    // The width that shows every column at its given width.
    int anchoDeColumnas() const;
    // The attached id of the selected row; 0 when none is selected.
    int idSeleccionado() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void onModelChanged(TListView::Change change);
    void showSelection();
    // The alignment of a column's cells and caption; none for the left.
    QVariant alineacion(int column) const;
    void applyColumnWidths();

    TListView fModel;
    QTreeView* fView;
    bool fCasillas;
    bool fSyncing = false;
    std::vector<int> fDerecha;
    std::vector<int> fCentradas;
    int fElastica = -1;
    std::vector<QIcon> fIconos;
    std::function<bool(const TListItem&)> fApagada;
};

}  // namespace bultera
