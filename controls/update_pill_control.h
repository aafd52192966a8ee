#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/graphics/control.h"

namespace morvelt::updates {
class UpdateCheck;
}

namespace morvelt::controls {

struct UpdatePillStyle {
    fw::Color fill{255, 252, 120, 92};
    fw::Color hoverFill{255, 253, 146, 124};
    fw::Color textColour{255, 10, 10, 10};
    fw::TextStyle text;
};

// The notice in the editor's title row that a newer version is out: a pill
// reading "<version> AVAILABLE" at the right end of its area, lighter under
// the pointer (which turns into a hand), opening the download page in the
// browser when clicked. While nothing is published it draws nothing and
// lets every click through.
//
// It polls the update check's change counter in IsDirty (every frame), so
// what the background worker publishes shows up within a frame; the text is
// measured only when the counter or the geometry changes. The first poll
// reads the check; nothing is read while the editor is being laid out.
// Whenever the pill's rectangle changes, onRectChanged hears the new one
// (the empty rectangle when the notice goes away).
//
// The update check is not owned; the plug-in keeps it alive longer than
// the editor's controls.
class UpdatePillControl : public fw::Control {
public:
    UpdatePillControl(const fw::Rect& bounds, UpdatePillStyle style, updates::UpdateCheck* updateCheck,
                      std::function<void(const fw::Rect&)> onRectChanged);

    // Recomputes text, link and pill rectangle from the update check.
    void Refresh();

    void Draw(fw::Canvas& canvas) override;
    bool IsDirty() override;
    bool IsHit(float x, float y) const override;
    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOver(float x, float y, const fw::MouseMod& mod) override;
    void OnMouseOut() override;
    void OnResize() override;
    void SetText(const fw::TextStyle& style) override;

    const fw::Rect& PillRect() const noexcept { return pillRect_; }
    const std::string& NoticeText() const noexcept { return notice_; }
    const std::string& Link() const noexcept { return link_; }
    bool Hover() const noexcept { return hover_; }
    updates::UpdateCheck* GetUpdateCheck() const noexcept { return updateCheck_; }

private:
    UpdatePillStyle style_;
    updates::UpdateCheck* updateCheck_;
    std::function<void(const fw::Rect&)> onRectChanged_;
    std::int32_t lastSeenCounter_ = -1;
    bool polledOnce_ = false;  // the first poll always reads the check
    fw::Rect pillRect_;
    std::string notice_;
    std::string link_;
    bool hover_ = false;
};

}  // namespace morvelt::controls
