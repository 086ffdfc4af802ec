#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/combo_model.h"
#include "platform/list_model.h"

namespace bultera {
namespace {

TEST(ListModel, UpdatesNestAndReportOnceAtTheEnd) {
    TListView lista;
    std::vector<TListView::Change> seen;
    lista.on_changed = [&](TListView::Change c) { seen.push_back(c); };

    lista.BeginUpdate();
    lista.Clear();
    lista.BeginUpdate();
    lista.Add().Caption = "00000001";
    lista.SetSelected(0);
    lista.EndUpdate();
    EXPECT_TRUE(seen.empty());
    lista.EndUpdate();
    EXPECT_EQ(seen, std::vector<TListView::Change>{TListView::Change::Items});

    seen.clear();
    lista.EndUpdate();     // unbalanced: ignored
    lista.SetSelected(0);  // no change
    lista.SetSelected(5);  // out of range: none
    lista.Add();
    EXPECT_EQ(seen, (std::vector<TListView::Change>{TListView::Change::Selection,
                                                    TListView::Change::Items}));
}

TEST(ListModel, RowsKeepTheirAddressAndClearDropsSelection) {
    TListView lista;
    TListItem& first = lista.Add();
    first.Data = 42;
    for (int i = 0; i < 1000; ++i) lista.Add().Data = i;
    first.SubItems = {"Remitente", "Destinatario"};
    EXPECT_EQ(lista.Item(0).Data, 42);
    EXPECT_EQ(lista.Item(0).SubItems.size(), 2u);
    EXPECT_EQ(lista.Item(0).ImageIndex, -1);
    EXPECT_FALSE(lista.Item(0).Checked);

    lista.SetSelected(3);
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0);
    EXPECT_EQ(lista.Selected(), -1);
    EXPECT_THROW(lista.Item(0), std::out_of_range);
}

TEST(ListModel, ScopedUpdateEndsOnException) {
    TListView lista;
    int calls = 0;
    lista.on_changed = [&](TListView::Change) { ++calls; };
    try {
        ScopedListUpdate update(lista);
        lista.Add();
        throw std::runtime_error("engine error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(calls, 1);
    lista.Add();
    EXPECT_EQ(calls, 2);
}

TEST(ComboModel, SortedInsertKeepsSelectionOnItsItem) {
    TComboBox combo;
    std::vector<std::pair<TComboBox::Change, int>> seen;
    combo.on_changed = [&](TComboBox::Change c, int i) { seen.emplace_back(c, i); };
    combo.SetSorted(true);
    combo.AddItem("", 0);
    combo.AddItem("UY", 3);
    combo.SetItemIndex(1);
    combo.AddItem("ar", 1);
    combo.AddItem("BR", 2);
    combo.AddItem("Ar", 4);  // equal ignoring case: after the one already there

    std::vector<std::string> texts;
    for (int i = 0; i < combo.Count(); ++i) texts.push_back(combo.Items(i).Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "ar", "Ar", "BR", "UY"}));
    EXPECT_EQ(combo.Text(), "UY");
    EXPECT_EQ(combo.ItemIndex(), 4);
    EXPECT_EQ(seen[3], std::make_pair(TComboBox::Change::ItemInserted, 1));
    EXPECT_EQ(seen.back(), std::make_pair(TComboBox::Change::ItemInserted, 2));

    combo.SetItemIndex(combo.Count());
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Text(), "");
}

TEST(ComboModel, SortingLaterReordersAndFollowsSelection) {
    TComboBox combo;
    combo.AddItem("", 0);
    combo.AddItem("Uruguay", 3);
    combo.AddItem("Argentina", 1);
    combo.SetItemIndex(1);
    combo.SetSorted(true);
    EXPECT_EQ(combo.Items(1).Code, 1);
    EXPECT_EQ(combo.Text(), "Uruguay");
    EXPECT_EQ(combo.ItemIndex(), 2);
}

}  // namespace
}  // namespace bultera
