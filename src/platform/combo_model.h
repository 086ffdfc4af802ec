#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bultera {

// An item of a list-only combo box: the text shown and the integer it
// carries (a catalog row id; 0 for the "nothing chosen" item).
struct TComboItem {
    std::string Text;
    int Code = 0;
};

// The items a catalog fills and a window shows.
class TComboBox {
public:
    enum class Change {
        Reset,         // items cleared or reordered: read everything again
        ItemInserted,  // one item inserted at `index`
        Selection,     // the selection moved to `index` (-1: none)
    };

    // `index` is -1 for Reset. Must not throw.
    std::function<void(Change change, int index)> on_changed;

    // Removes every item and the selection.
    void Clear();
    // Appends, or inserts in text order when the box is sorted.
    void AddItem(std::string text, int code);
    int Count() const { return static_cast<int>(fItems.size()); }
    const TComboItem& Items(int i) const { return fItems.at(static_cast<std::size_t>(i)); }

    // -1 when nothing is selected; an index out of range selects nothing.
    int ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int index);
    // Text of the selected item; empty when nothing is selected.
    std::string Text() const;

    // A sorted box keeps its items in text order, ASCII letter case ignored;
    // items that compare equal keep the order they were added in.
    bool Sorted() const { return fSorted; }
    void SetSorted(bool sorted);

private:
    void notify(Change change, int index);

    std::vector<TComboItem> fItems;
    int fItemIndex = -1;
    bool fSorted = false;
};

// Code of the selected item, 0 when nothing is selected.
int ComboCodigo(const TComboBox& cbo);
// Selects the first item carrying `Valor`; without one the selection stays as it was.
void SeleccionarItemDelCombo(int Valor, TComboBox& cbo);
// Selects the first item whose text equals `valor`, the case of every letter
// ignored (accented ones included); without one nothing is selected afterwards.
void SeleccionarItemDelComboPorTexto(const std::string& valor, TComboBox& combo);

}  // namespace bultera
