#include "platform/list_model.h"

#include <utility>

namespace bultera {

void TListView::AddColumn(std::string caption, int width) {
    fColumns.push_back({std::move(caption), width});
    notify(Change::Columns);
}

void TListView::Clear() {
    fItems.clear();
    fSelected = -1;
    notify(Change::Items);
}

TListItem& TListView::Add() {
    TListItem& item = fItems.emplace_back();
    notify(Change::Items);
    return item;
}

void TListView::BeginUpdate() { ++fUpdateCount; }

void TListView::EndUpdate() {
    if (fUpdateCount == 0) return;
    if (--fUpdateCount == 0 && on_changed) on_changed(Change::Items);
}

void TListView::Changed() { notify(Change::Items); }

void TListView::SetSelected(int index) {
    if (index < 0 || index >= Count()) index = -1;
    if (index == fSelected) return;
    fSelected = index;
    notify(Change::Selection);
}

void TListView::notify(Change change) {
    // Inside an update everything is reported at its end as one Items change.
    if (fUpdateCount == 0 && on_changed) on_changed(change);
}

}  // namespace bultera
