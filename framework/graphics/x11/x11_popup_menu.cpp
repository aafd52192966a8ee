/*
 * Shows a menu and its submenus as a stack of X windows and turns pointer and key events into a
 * path of item indices. Open copies the menu, opens the first level and takes the grabs; after
 * that HandleEvent drives Hover, which opens and closes deeper levels, and ChooseOrOpen, which
 * ends in Finish. The levels point into the copied menu, so they must be closed before the copy is
 * replaced or released. An empty levels_ means that the menu is closed.
 */
#include "framework/graphics/x11/x11_popup_menu.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/x11/xlib.h"

#include <cairo-xlib.h>
#include <cairo.h>

namespace morvelt::fw {

X11PopupMenu::X11PopupMenu(Display* display, const FontSet& fonts, ClosedFunc onClosed)
    : display_(display), fonts_(fonts), onClosed_(std::move(onClosed)) {}

// Gives back the grabs and windows without calling onClosed_.
X11PopupMenu::~X11PopupMenu() { CloseAll(); }

void X11PopupMenu::Open(const PopupMenu& menu, XWindowId owner, const Rect& anchor, float scale) {
    // Must come first: the levels of an earlier menu point into copy_, which is replaced next.
    CloseAll();
    copy_ = std::make_unique<PopupMenu>(menu);
    scale_ = scale > 0.f ? scale : 1.f;
    armed_ = false;
    int rootX = 0, rootY = 0, topY = 0;
    Window child = 0;
    const Window root = DefaultRootWindow(display_);
    // Both edges of the anchor are turned into root coordinates: the bottom is where the menu
    // normally starts, the top is where it ends when it has to flip.
    XTranslateCoordinates(display_, owner, root, static_cast<int>(anchor.L), static_cast<int>(anchor.B), &rootX, &rootY,
                          &child);
    XTranslateCoordinates(display_, owner, root, static_cast<int>(anchor.L), static_cast<int>(anchor.T), &rootX, &topY,
                          &child);
    OpenLevel(copy_.get(), rootX, rootY, topY, -1);
    if (levels_.empty()) return;
    const Window w = levels_.front().window;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // With owner_events True, a click on another window of this client is reported for that window
    // and not for w. HandleEvent therefore accepts pointer events for other windows while grabbed_
    // is set, and locates them by root coordinates.
    const bool pointer = XGrabPointer(display_, w, True, mask, GrabModeAsync, GrabModeAsync, xlib::kNone, xlib::kNone,
                                      CurrentTime) == GrabSuccess;
    const bool keyboard = XGrabKeyboard(display_, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    // One successful grab is enough to set the flag. CloseAll then releases both, which does
    // nothing for one that is not held.
    grabbed_ = pointer || keyboard;
    XFlush(display_);
}

void X11PopupMenu::OpenLevel(const PopupMenu* menu, int x, int y, int flipY, int parentItem) {
    // The zeros are the window and its geometry, filled in below before the level joins the stack.
    Level level{menu, PopupMenuView(menu), 0, 0, 0, 0, 0, parentItem};
    {
        // Measure with the fonts the menu draws with.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        {
            // The inner block ends the canvas before the cairo_t it draws with is destroyed.
            CairoCanvas measurer(cr, fonts_, 1.f);
            level.view.Layout(measurer);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    const int screen = DefaultScreen(display_);
    const int screenW = DisplayWidth(display_, screen), screenH = DisplayHeight(display_, screen);
    // Rounded up so that a fraction of a pixel is not cut off: 100.5 units at scale 1.5 are
    // 150.75, which gives 151 pixels.
    level.width = std::max(1, static_cast<int>(std::ceil(level.view.Width() * scale_)));
    level.height = std::max(1, static_cast<int>(std::ceil(level.view.Height() * scale_)));
    // Below the anchor, else above it, else as high as it fits.
    if (y + level.height > screenH) y = flipY - level.height;
    // On a screen 1080 high, a 300-pixel menu for an anchor from 980 to 1000 flips to 680. For an
    // anchor from 200 to 1000 the flip would give -100, so the menu goes to 1080 - 300 = 780
    // instead.
    if (y < 0) y = std::max(0, screenH - level.height);
    // A submenu without room on the right is pushed left and may then cover its parent.
    if (x + level.width > screenW) x = std::max(0, screenW - level.width);
    level.x = x;
    level.y = y;

    XSetWindowAttributes attrs;
    // Keeps the window manager from placing, decorating or managing the menu window.
    attrs.override_redirect = True;
    attrs.save_under = True;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    attrs.background_pixel = BlackPixel(display_, screen);
    level.window = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(level.width),
                                 static_cast<unsigned>(level.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBackPixel, &attrs);
    XMapRaised(display_, level.window);
    // Adding a level can reallocate levels_, so a caller must not use a Level reference obtained
    // before OpenLevel once it has returned.
    levels_.push_back(std::move(level));
    Draw(levels_.back());
}

void X11PopupMenu::CloseLevelsAbove(std::size_t keep) {
    while (levels_.size() > keep) {
        XDestroyWindow(display_, levels_.back().window);
        levels_.pop_back();
    }
}

void X11PopupMenu::CloseAll() {
    if (grabbed_) {
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
        grabbed_ = false;
    }
    CloseLevelsAbove(0);
    XFlush(display_);
}

void X11PopupMenu::Cancel() {
    CloseAll();
    copy_.reset();
}

void X11PopupMenu::Finish(std::vector<int> path) {
    // Everything is torn down before the callback. Done after it, these steps would close a menu
    // that the callback had just opened.
    CloseAll();
    copy_.reset();
    if (onClosed_) onClosed_(path);  // may open a new menu
}

void X11PopupMenu::Draw(Level& level) {
    // Drawn into an image first and copied to the window: no flicker, and
    // Cairo keeps no glyphs of its own on the X connection (they would
    // outlive the connection in Cairo's font caches).
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, level.width, level.height);
    cairo_t* cr = cairo_create(image);
    {
        CairoCanvas canvas(cr, fonts_, scale_);
        level.view.Draw(canvas);
    }
    cairo_destroy(cr);
    cairo_surface_flush(image);
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    // The window inherited the root window's visual through CopyFromParent, and that is the
    // screen's default visual, so the two agree.
    cairo_surface_t* surface = cairo_xlib_surface_create(display_, level.window, visual, level.width, level.height);
    cr = cairo_create(surface);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(image);
    XFlush(display_);
}

bool X11PopupMenu::Locate(int rootX, int rootY, int& level, int& item) const {
    // Deepest level first, because a submenu overlaps its parent and lies on top of it. A point
    // inside a level counts as found whatever ItemAt returns, so callers look at item separately.
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
        const Level& l = levels_[static_cast<std::size_t>(i)];
        if (rootX >= l.x && rootX < l.x + l.width && rootY >= l.y && rootY < l.y + l.height) {
            level = i;
            // Turns root pixels into menu units: at scale 2, root x 130 over a level at x 100
            // becomes 15.
            item = l.view.ItemAt(static_cast<float>(rootX - l.x) / scale_, static_cast<float>(rootY - l.y) / scale_);
            return true;
        }
    }
    level = item = -1;
    return false;
}

void X11PopupMenu::Hover(int level, int item) {
    Level& l = levels_[static_cast<std::size_t>(level)];
    // Leaving the item that opened a deeper level closes that level.
    if (levels_.size() > static_cast<std::size_t>(level) + 1 &&
        levels_[static_cast<std::size_t>(level) + 1].parentItem != item && item >= 0) {
        // Keeps levels 0 to `level`. An item of -1 does not get here, so passing over a spot
        // without an item leaves the submenu open.
        CloseLevelsAbove(static_cast<std::size_t>(level) + 1);
    }
    if (l.view.SetHover(item)) {
        armed_ = true;
        Draw(l);
    }
    const PopupMenu::Item* it = l.menu->GetItem(item);
    // Only the deepest level may open another, so further motion over the same item does not open
    // its submenu twice.
    if (it && it->Submenu() && it->IsEnabled() && levels_.size() == static_cast<std::size_t>(level) + 1) {
        const Rect& row = l.view.ItemRect(item);
        const int y = l.y + static_cast<int>(row.T * scale_);
        // Starts 2 pixels inside the right edge so that the windows overlap. The row's bottom is
        // passed as the flip edge, so a flipped submenu ends level with its row.
        OpenLevel(it->Submenu(), l.x + l.width - 2, y, y + static_cast<int>(row.H() * scale_), item);
    }
}

void X11PopupMenu::ChooseOrOpen(int level, int item, bool byKey) {
    const Level& l = levels_[static_cast<std::size_t>(level)];
    const PopupMenu::Item* it = l.menu->GetItem(item);
    if (!it || !it->IsEnabled() || it->IsSeparator()) return;
    if (it->Submenu()) {
        // A pointer release on a submenu item needs no action, since hovering has already opened
        // the submenu; only a key opens it here.
        if (byKey && levels_.size() == static_cast<std::size_t>(level) + 1) {
            Hover(level, item);
            if (levels_.size() > static_cast<std::size_t>(level) + 1) {
                Level& sub = levels_.back();
                // Highlights an item at once, so that the keyboard has a place to continue from in
                // the new level.
                sub.view.SetHover(sub.view.NextSelectable(-1, +1));
                Draw(sub);
            }
        }
        return;
    }
    // Item 4 in a submenu opened from item 2 gives {2, 4}. Level 0 is left out of the loop because
    // its parentItem is -1.
    std::vector<int> path;
    for (int i = 1; i <= level; ++i) path.push_back(levels_[static_cast<std::size_t>(i)].parentItem);
    path.push_back(item);
    Finish(std::move(path));
}

bool X11PopupMenu::HandleEvent(XEvent& event) {
    if (levels_.empty()) return false;
    auto ours = [this](Window w) {
        return std::any_of(levels_.begin(), levels_.end(), [w](const Level& l) { return l.window == w; });
    };
    switch (event.type) {
        case Expose: {
            for (Level& l : levels_) {
                // Exposes come in runs whose count falls to 0. Draw repaints the whole window, so
                // the last one is enough, but the earlier ones are still reported as handled.
                if (l.window == event.xexpose.window && event.xexpose.count == 0) Draw(l);
            }
            return ours(event.xexpose.window);
        }
        case MotionNotify: {
            if (!grabbed_ && !ours(event.xmotion.window)) return false;
            int level = -1, item = -1;
            if (Locate(event.xmotion.x_root, event.xmotion.y_root, level, item)) Hover(level, item);
            return true;
        }
        case ButtonPress: {
            if (!grabbed_ && !ours(event.xbutton.window)) return false;
            int level = -1, item = -1;
            if (!Locate(event.xbutton.x_root, event.xbutton.y_root, level, item)) {
                Finish({});  // a click outside dismisses
            } else {
                armed_ = true;
            }
            return true;
        }
        case ButtonRelease: {
            if (!grabbed_ && !ours(event.xbutton.window)) return false;
            int level = -1, item = -1;
            // A release that is not armed, or not over an item, is swallowed and the menu stays
            // open.
            if (armed_ && Locate(event.xbutton.x_root, event.xbutton.y_root, level, item) && item >= 0) {
                ChooseOrOpen(level, item, false);
            }
            return true;
        }
        case xlib::kKeyPressEvent: {
            if (!grabbed_ && !ours(event.xkey.window)) return false;
            const KeySym sym = XLookupKeysym(&event.xkey, 0);
            // Keys act on the deepest open level; Left closes it unless it is the top one.
            Level& deepest = levels_.back();
            const int level = static_cast<int>(levels_.size()) - 1;
            if (sym == XK_Escape) {
                Finish({});
            } else if (sym == XK_Down || sym == XK_Up || sym == XK_KP_Down || sym == XK_KP_Up) {
                const int dir = (sym == XK_Down || sym == XK_KP_Down) ? +1 : -1;
                if (deepest.view.SetHover(deepest.view.NextSelectable(deepest.view.Hover(), dir))) Draw(deepest);
            } else if (sym == XK_Right || sym == XK_KP_Right) {
                if (deepest.view.Hover() >= 0) ChooseOrOpen(level, deepest.view.Hover(), true);
            } else if ((sym == XK_Left || sym == XK_KP_Left) && levels_.size() > 1) {
                CloseLevelsAbove(levels_.size() - 1);
            } else if (sym == XK_Return || sym == XK_KP_Enter) {
                if (deepest.view.Hover() >= 0) ChooseOrOpen(level, deepest.view.Hover(), true);
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace morvelt::fw
