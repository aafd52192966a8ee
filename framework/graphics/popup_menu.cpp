/*
 * Builds and deep-copies menu trees. Each item owns its submenu through a unique_ptr, so copying
 * recurses level by level and the copy shares nothing with its source.
 */
#include "framework/graphics/popup_menu.h"

namespace morvelt::fw {

PopupMenu::PopupMenu(const PopupMenu& other) : chosen_(other.chosen_) {
    items_.reserve(other.items_.size());
    for (const Item& it : other.items_) {
        Item& copy = items_.emplace_back(it.text_, it.tag_, it.flags_);
        if (it.submenu_) copy.submenu_ = std::make_unique<PopupMenu>(*it.submenu_);
    }
}

PopupMenu& PopupMenu::operator=(const PopupMenu& other) {
    if (this != &other) {
        // The copy is complete before the old items go, so a menu can even be assigned from one of
        // its own submenus.
        PopupMenu copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The returned reference points into the vector: use it before adding another item, which may move
// them all.
PopupMenu::Item& PopupMenu::AddItem(std::string text, int tag, unsigned flags) {
    return items_.emplace_back(std::move(text), tag, flags);
}

PopupMenu::Item& PopupMenu::AddItem(std::string text, std::unique_ptr<PopupMenu> submenu, int tag) {
    Item& it = items_.emplace_back(std::move(text), tag, kNoFlags);
    it.submenu_ = std::move(submenu);
    return it;
}

PopupMenu::Item& PopupMenu::AddSeparator(int tag) { return items_.emplace_back(std::string(), tag, kSeparator); }

const PopupMenu::Item* PopupMenu::GetItem(int index) const noexcept {
    return (index >= 0 && index < NItems()) ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

PopupMenu::Item* PopupMenu::GetItem(int index) noexcept {
    return (index >= 0 && index < NItems()) ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

void PopupMenu::Clear() noexcept {
    items_.clear();
    chosen_ = -1;
}

}  // namespace morvelt::fw
