#pragma once

#include <memory>
#include <string_view>

namespace morvelt::fw {

// A parsed SVG document, drawn scaled into a rectangle. Copies share the
// document. An Svg that failed to load is !IsValid() and draws nothing.
class Svg {
public:
    Svg() = default;

    // Parses `bytes` as SVG; lengths in `units` ("px") are taken at `dpi`.
    static Svg FromMemory(std::string_view bytes, float dpi = 72.f);

    bool IsValid() const noexcept { return doc_ != nullptr; }
    // Intrinsic size in pixels (0 when invalid).
    float W() const noexcept { return width_; }
    float H() const noexcept { return height_; }

    // The backend's document handle (an RsvgHandle*), for the Cairo canvas.
    void* Handle() const noexcept { return doc_.get(); }

private:
    std::shared_ptr<void> doc_;
    float width_ = 0.f;
    float height_ = 0.f;
};

}  // namespace morvelt::fw
