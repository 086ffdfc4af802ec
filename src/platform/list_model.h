#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace bultera {

struct TListColumn {
    std::string Caption;
    int Width = 50;
};

// One row of a report list.
struct TListItem {
    std::string Caption;
    std::vector<std::string> SubItems;
    int Data = 0;  // the id of the record the row stands for
    bool Checked = false;
    int ImageIndex = -1;
};

// The rows a record fills and a window shows. The model knows nothing of how
// it is drawn: a view adapter listens to `on_changed` and reads it back.
class TListView {
public:
    enum class Change {
        Columns,    // the column list changed
        Items,      // rows were added, removed or edited: read everything again
        Selection,  // only the selected row changed
    };

    // Called outside an update at once, otherwise once when the outermost
    // update ends (as `Items`). Must not throw: it also runs from destructors.
    std::function<void(Change)> on_changed;

    void AddColumn(std::string caption, int width);
    int ColumnCount() const { return static_cast<int>(fColumns.size()); }
    const TListColumn& Column(int i) const { return fColumns.at(static_cast<std::size_t>(i)); }

    // Removes every row and the selection.
    void Clear();
    // Appends an empty row. The reference stays valid until the row is
    // cleared; edits made through it are not observed, so make them inside an
    // update or call Changed() afterwards.
    TListItem& Add();
    int Count() const { return static_cast<int>(fItems.size()); }
    TListItem& Item(int i) { return fItems.at(static_cast<std::size_t>(i)); }
    const TListItem& Item(int i) const { return fItems.at(static_cast<std::size_t>(i)); }

    // Updates nest; observers hear of them once, when the count is back at 0.
    void BeginUpdate();
    void EndUpdate();
    // Reports rows edited in place outside an update.
    void Changed();

    // Index of the selected row, -1 when none. An index out of range selects none.
    int Selected() const { return fSelected; }
    void SetSelected(int index);

private:
    void notify(Change change);

    std::vector<TListColumn> fColumns;
    std::deque<TListItem> fItems;  // a deque keeps references valid while appending
    int fSelected = -1;
    int fUpdateCount = 0;
};

// Holds a list in an update for a scope, so that a fill that stops half way
// with an exception still ends the update.
class ScopedListUpdate {
public:
    explicit ScopedListUpdate(TListView& list) : fList(list) { fList.BeginUpdate(); }
    ~ScopedListUpdate() { fList.EndUpdate(); }
    ScopedListUpdate(const ScopedListUpdate&) = delete;
    ScopedListUpdate& operator=(const ScopedListUpdate&) = delete;

private:
    TListView& fList;
};

}  // namespace bultera
