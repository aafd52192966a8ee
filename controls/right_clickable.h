#pragma once

#include <functional>
#include <utility>

#include "framework/graphics/control.h"
#include "framework/graphics/rect.h"

namespace morvelt::controls {

// Gives any control T a right-click handler (taking the control's
// rectangle), e.g. the slope menu of a filter pill or cutoff caption.
//
// It adds one value slot bound to no parameter and reports it for every
// point, so a right click is never turned into the host's parameter menu
// but reaches MouseDown. There a right click alone (left not held) with a
// handler set first closes the host edit gestures that the press opened
// for T's bound slots, then calls the handler; T's own mouse-down does not
// run. Every other press is T's. A double click resets slot 0 to its
// parameter's default and notifies for that slot.
template <typename T>
class RightClickable : public T {
public:
    using Handler = std::function<void(const fw::Rect&)>;

    template <typename... Args>
    explicit RightClickable(Handler handler, Args&&... args)
        : T(std::forward<Args>(args)...), handler_(std::move(handler)) {
        this->AddValueSlot(fw::kNoParameter, 0.0);
    }

    int GetValIdxForPos(float, float) const override { return this->NVals() - 1; }

    void OnMouseDown(float x, float y, const fw::MouseMod& mod) override {
        if (mod.RightAlone() && handler_) {
            for (int slot = 0; slot < this->NVals(); ++slot) {
                const int p = this->GetParamIdx(slot);
                if (p >= 0) this->EndParameterEdit(p);
            }
            handler_(this->GetRect());
            return;
        }
        T::OnMouseDown(x, y, mod);
    }

    void OnMouseDblClick(float, float, const fw::MouseMod&) override {
        this->SetValueToDefault(0);
        this->SetDirty(true, 0);
    }

    const Handler& GetRightClickHandler() const noexcept { return handler_; }

private:
    Handler handler_;
};

}  // namespace morvelt::controls
