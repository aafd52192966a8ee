#pragma once

#include <memory>
#include <string>
#include <vector>

namespace morvelt::fw {

// A pop-up menu: a list of items, each with a text, a tag and flags, some
// with a submenu. A separator is an item too (it has an index). The menu
// remembers which item was chosen; the graphics context sets it before it
// hands the menu to the receiving control.
class PopupMenu {
public:
    enum Flags : unsigned {
        kNoFlags = 0,
        kDisabled = 1u << 0,   // shown greyed, cannot be chosen
        kChecked = 1u << 1,    // shown with a tick
        kSeparator = 1u << 2,  // a dividing line; cannot be chosen
    };

    class Item {
    public:
        Item(std::string text, int tag, unsigned flags) : text_(std::move(text)), tag_(tag), flags_(flags) {}

        const std::string& Text() const noexcept { return text_; }
        int Tag() const noexcept { return tag_; }
        unsigned Flags() const noexcept { return flags_; }
        bool IsSeparator() const noexcept { return (flags_ & kSeparator) != 0; }
        bool IsChecked() const noexcept { return (flags_ & kChecked) != 0; }
        bool IsEnabled() const noexcept { return (flags_ & kDisabled) == 0; }
        // Can be picked as a choice: enabled, not a separator, no submenu.
        bool IsChoosable() const noexcept { return IsEnabled() && !IsSeparator() && !submenu_; }
        PopupMenu* Submenu() const noexcept { return submenu_.get(); }

        void SetChecked(bool on) noexcept { flags_ = on ? (flags_ | kChecked) : (flags_ & ~kChecked); }
        void SetEnabled(bool on) noexcept { flags_ = on ? (flags_ & ~kDisabled) : (flags_ | kDisabled); }

    private:
        friend class PopupMenu;
        std::string text_;
        int tag_;
        unsigned flags_;
        std::unique_ptr<PopupMenu> submenu_;
    };

    PopupMenu() = default;
    PopupMenu(const PopupMenu& other);
    PopupMenu& operator=(const PopupMenu& other);
    PopupMenu(PopupMenu&&) noexcept = default;
    PopupMenu& operator=(PopupMenu&&) noexcept = default;

    Item& AddItem(std::string text, int tag = -1, unsigned flags = kNoFlags);
    // An item that opens `submenu` (owned by this menu from now on).
    Item& AddItem(std::string text, std::unique_ptr<PopupMenu> submenu, int tag = -1);
    Item& AddSeparator(int tag = -1);

    int NItems() const noexcept { return static_cast<int>(items_.size()); }
    // Null when out of range.
    const Item* GetItem(int index) const noexcept;
    Item* GetItem(int index) noexcept;

    // Removes every item and the choice.
    void Clear() noexcept;

    // The chosen item's index, -1 for none.
    int GetChosenItemIdx() const noexcept { return chosen_; }
    const Item* GetChosenItem() const noexcept { return GetItem(chosen_); }
    void SetChosenItemIdx(int index) noexcept { chosen_ = (index >= 0 && index < NItems()) ? index : -1; }

private:
    std::vector<Item> items_;
    int chosen_ = -1;
};

}  // namespace morvelt::fw
