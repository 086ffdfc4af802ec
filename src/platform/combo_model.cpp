#include "platform/combo_model.h"

#include <algorithm>
#include <utility>

#include "shell/text_utils.h"

namespace bultera {

namespace {

bool text_before(const TComboItem& a, const TComboItem& b) {
    return UpperCase(a.Text) < UpperCase(b.Text);
}

}  // namespace

void TComboBox::Clear() {
    fItems.clear();
    fItemIndex = -1;
    notify(Change::Reset, -1);
}

void TComboBox::AddItem(std::string text, int code) {
    TComboItem item{std::move(text), code};
    auto where =
        fSorted ? std::upper_bound(fItems.begin(), fItems.end(), item, text_before) : fItems.end();
    const int index = static_cast<int>(where - fItems.begin());
    fItems.insert(where, std::move(item));
    // The selection stays on the item it was on.
    if (fItemIndex >= index) ++fItemIndex;
    notify(Change::ItemInserted, index);
}

void TComboBox::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) index = -1;
    if (index == fItemIndex) return;
    fItemIndex = index;
    notify(Change::Selection, index);
}

std::string TComboBox::Text() const {
    return fItemIndex >= 0 ? fItems[static_cast<std::size_t>(fItemIndex)].Text : std::string();
}

void TComboBox::SetSorted(bool sorted) {
    if (sorted == fSorted) return;
    fSorted = sorted;
    if (!fSorted || fItems.empty()) return;
    const bool had_selection = fItemIndex >= 0;
    TComboItem selected =
        had_selection ? fItems[static_cast<std::size_t>(fItemIndex)] : TComboItem{};
    std::stable_sort(fItems.begin(), fItems.end(), text_before);
    if (had_selection) {
        auto it = std::find_if(fItems.begin(), fItems.end(), [&](const TComboItem& i) {
            return i.Text == selected.Text && i.Code == selected.Code;
        });
        fItemIndex = static_cast<int>(it - fItems.begin());
    }
    notify(Change::Reset, -1);
}

void TComboBox::notify(Change change, int index) {
    if (on_changed) on_changed(change, index);
}

int ComboCodigo(const TComboBox& cbo) {
    return cbo.ItemIndex() >= 0 ? cbo.Items(cbo.ItemIndex()).Code : 0;
}

void SeleccionarItemDelCombo(int Valor, TComboBox& cbo) {
    for (int i = 0; i < cbo.Count(); ++i) {
        if (cbo.Items(i).Code == Valor) {
            cbo.SetItemIndex(i);
            return;
        }
    }
}

void SeleccionarItemDelComboPorTexto(const std::string& valor, TComboBox& combo) {
    for (int i = 0; i < combo.Count(); ++i) {
        if (SameTextUnicode(combo.Items(i).Text, valor)) {
            combo.SetItemIndex(i);
            return;
        }
    }
    combo.SetItemIndex(-1);
}

}  // namespace bultera
