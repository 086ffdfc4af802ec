#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bultera {

// An ordered collection that owns its items: `add` appends a new item and
// returns it, `get_item(i)` fetches one counting from 0. Items never move,
// so a reference taken from `add` stays valid until the item is removed.
template <class T>
class TColeccion {
public:
    T& add() {
        fItems.push_back(std::make_unique<T>());
        return *fItems.back();
    }
    // Out of range raises std::out_of_range.
    T& get_item(int i) { return *fItems.at(checked(i)); }
    const T& get_item(int i) const { return *fItems.at(checked(i)); }
    int Count() const { return static_cast<int>(fItems.size()); }
    // Removes the item at position i; the ones after it move up. Out of
    // range raises std::out_of_range.
    void Delete(int i) {
        if (i < 0 || i >= Count()) throw std::out_of_range("Delete: index out of range");
        fItems.erase(fItems.begin() + i);
    }
    void Clear() { fItems.clear(); }

private:
    static std::size_t checked(int i) {
        if (i < 0) throw std::out_of_range("get_item: negative index");
        return static_cast<std::size_t>(i);
    }

    std::vector<std::unique_ptr<T>> fItems;
};

}  // namespace bultera
