/*
 * Connects the program's own list and combo models (TListView, TComboBox) to Qt views. Each
 * adapter installs an on_changed callback on its model so that model changes repaint the view. It
 * also listens to the view's selection signals and writes the operator's choice back into the
 * model. The fSyncing flag marks updates the adapter makes itself, so a view signal raised by its
 * own write is ignored and never loops back into the model. Both destructors clear on_changed, so
 * the model no longer calls a destroyed adapter.
 */
#include "ui/qt_adapters.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

namespace bultera {

// The adapter is a child of the combo box, so Qt deletes it along with the view.
ComboAdapter::ComboAdapter(QComboBox* view) : QObject(view), fView(view) {
    fModel.on_changed = [this](TComboBox::Change change, int index) {
        switch (change) {
            case TComboBox::Change::Reset:
                reload();
                break;
            case TComboBox::Change::ItemInserted: {
                // std::exchange keeps the previous flag, so a nested call restores it instead of
                // clearing it early. Inserting can move the combo's current index and emit
                // currentIndexChanged, which the flag suppresses.
                const bool syncing = std::exchange(fSyncing, true);
                const TComboItem& item = fModel.Items(index);
                fView->insertItem(index, aQ(item.Text), item.Code);
                fSyncing = syncing;
                // After an insert, the view's current index may no longer match the model's, so
                // the model's selection is shown again.
                showSelection();
                break;
            }
            case TComboBox::Change::Selection:
                showSelection();
                break;
        }
    };
    connect(fView, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only operator changes reach the model and the signal. During reload, insert or
        // showSelection the flag is set, so the change is dropped.
        if (fSyncing) return;
        fSyncing = true;
        fModel.SetItemIndex(index);
        fSyncing = false;
        emit cambiadoPorOperador();
    });
    // Fills the view from whatever the model already holds.
    reload();
}

ComboAdapter::~ComboAdapter() { fModel.on_changed = nullptr; }

void ComboAdapter::reload() {
    const bool syncing = std::exchange(fSyncing, true);
    fView->clear();
    for (int i = 0; i < fModel.Count(); ++i)
        fView->addItem(aQ(fModel.Items(i).Text), fModel.Items(i).Code);
    fSyncing = syncing;
    showSelection();
}

void ComboAdapter::showSelection() {
    const bool syncing = std::exchange(fSyncing, true);
    fView->setCurrentIndex(fModel.ItemIndex());
    fSyncing = syncing;
}

ListAdapter::ListAdapter(QTreeView* view, bool casillas)
    : QAbstractTableModel(view), fView(view), fCasillas(casillas) {
    fModel.on_changed = [this](TListView::Change change) { onModelChanged(change); };
    fView->setModel(this);
    fView->setRootIsDecorated(false);
    fView->setUniformRowHeights(true);  // keeps long lists quick to lay out
    fView->setAllColumnsShowFocus(true);
    fView->setSelectionMode(QAbstractItemView::SingleSelection);
    fView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fView->setAlternatingRowColors(true);
    fView->header()->setStretchLastSection(true);
    // Connected after setModel, because setModel gives the view a new selection model.
    connect(fView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (fSyncing) return;
                fSyncing = true;
                // No current row is stored as -1.
                fModel.SetSelected(current.isValid() ? current.row() : -1);
                fSyncing = false;
            });
}

ListAdapter::~ListAdapter() { fModel.on_changed = nullptr; }

int ListAdapter::idSeleccionado() const {
    const int row = fModel.Selected();
    // Reads Data of the selected row. A negative Selected gives 0.
    return row >= 0 ? fModel.Item(row).Data : 0;
}

void ListAdapter::onModelChanged(TListView::Change change) {
    if (change == TListView::Change::Selection) {
        showSelection();
        return;
    }
    // Any change other than selection resets the whole Qt model, so rows and columns are read
    // again. Widths are reapplied only for a column change. The selection is shown again because a
    // reset clears it.
    beginResetModel();
    endResetModel();
    if (change == TListView::Change::Columns) applyColumnWidths();
    showSelection();
}

void ListAdapter::columnaElastica(int columna) {
    fElastica = columna;
    // Only the chosen column stretches. Columns added later get their widths and the stretch
    // through the Columns change in onModelChanged.
    fView->header()->setStretchLastSection(false);
    applyColumnWidths();
}

namespace {
// Widths are given for an 8-point font: they grow with the font in use, so
// the captions still fit with a larger system font or scaling.
double escala(const QWidget* w) { return std::max(w->fontMetrics().averageCharWidth() / 6.0, 1.0); }
}  // namespace

// Scale is averageCharWidth/6, never below 1. For example, with a width of 9 it is 1.5, and
// columns of 150, 250 and 90 give 225+375+135 = 735. Adding a 1-pixel frame twice plus 4 gives
// 741. Each column is truncated to int separately, as in applyColumnWidths, so the sum matches the
// widths set there.
int ListAdapter::anchoDeColumnas() const {
    int ancho = 0;
    for (int i = 0; i < fModel.ColumnCount(); ++i)
        ancho += static_cast<int>(fModel.Column(i).Width * escala(fView));
    return ancho + 2 * fView->frameWidth() + 4;
}

void ListAdapter::applyColumnWidths() {
    for (int i = 0; i < fModel.ColumnCount(); ++i) {
        fView->setColumnWidth(i, static_cast<int>(fModel.Column(i).Width * escala(fView)));
        if (i == fElastica) fView->header()->setSectionResizeMode(i, QHeaderView::Stretch);
    }
}

void ListAdapter::showSelection() {
    // Moving the current index emits currentRowChanged; the flag keeps that from being written
    // back into the model.
    const bool syncing = std::exchange(fSyncing, true);
    const int row = fModel.Selected();
    if (row < 0) {
        fView->selectionModel()->clearSelection();
        // NoUpdate clears the current index without selecting anything.
        fView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        fView->selectionModel()->setCurrentIndex(
            index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    fSyncing = syncing;
}

int ListAdapter::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : fModel.Count();
}

int ListAdapter::columnCount(const QModelIndex& parent) const {
    // Reports at least one column, even when the TListView has none.
    return parent.isValid() ? 0 : std::max(fModel.ColumnCount(), 1);
}

QVariant ListAdapter::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= fModel.Count()) return {};
    const TListItem& item = fModel.Item(index.row());
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            if (column == 0) return aQ(item.Caption);
            // Column n shows SubItems[n-1], so column 2 shows SubItems[1]. A missing subitem shows
            // empty.
            const auto sub = static_cast<std::size_t>(column - 1);
            return sub < item.SubItems.size() ? aQ(item.SubItems[sub]) : QString();
        }
        case Qt::ToolTipRole: {
            // A long text, such as the service's errors, is read whole here.
            const auto sub = static_cast<std::size_t>(column - 1);
            const std::string& texto =
                column == 0 ? item.Caption
                            : (sub < item.SubItems.size() ? item.SubItems[sub] : std::string());
            // A tooltip is given only for text over 30 bytes of the std::string, or text
            // containing a newline. Shorter text gets no tooltip.
            if (texto.size() > 30 || texto.find('\n') != std::string::npos) return aQ(texto);
            return {};
        }
        case Qt::UserRole:
            return item.Data;
        case Qt::ForegroundRole:
            // Greyed only when a callback is set and it returns true for the row.
            if (fApagada && fApagada(item))
                return fView->palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::DecorationRole:
            // The icon shows only in column 0, for an ImageIndex inside the icon list.
            if (column == 0 && item.ImageIndex >= 0 &&
                static_cast<std::size_t>(item.ImageIndex) < fIconos.size())
                return fIconos[static_cast<std::size_t>(item.ImageIndex)];
            return {};
        case Qt::CheckStateRole:
            // Check state exists only in check-box mode, on column 0.
            if (fCasillas && column == 0) return item.Checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return alineacion(column);
        default:
            return {};
    }
}

QVariant ListAdapter::alineacion(int column) const {
    const auto en = [column](const std::vector<int>& columnas) {
        return std::find(columnas.begin(), columnas.end(), column) != columnas.end();
    };
    if (en(fDerecha)) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (en(fCentradas)) return QVariant(Qt::AlignHCenter | Qt::AlignVCenter);
    return {};
}

QVariant ListAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section >= fModel.ColumnCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return aQ(fModel.Column(section).Caption);
    if (role == Qt::TextAlignmentRole) return alineacion(section);
    return {};
}

Qt::ItemFlags ListAdapter::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (fCasillas && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ListAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!fCasillas || role != Qt::CheckStateRole || index.column() != 0 ||
        index.row() >= fModel.Count())
        return false;
    // The check is written straight into the TListView item. dataChanged repaints just this cell's
    // check state.
    fModel.Item(index.row()).Checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

}  // namespace bultera
