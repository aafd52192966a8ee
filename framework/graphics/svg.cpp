/*
 * Parses SVG bytes with librsvg and settles the document's size, returning a default Svg on empty
 * input, a parse error or no usable size.
 */
#include "framework/graphics/svg.h"

#include <librsvg/rsvg.h>

namespace morvelt::fw {

Svg Svg::FromMemory(std::string_view bytes, float dpi) {
    Svg svg;
    if (bytes.empty()) return svg;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()),
                                                   static_cast<gsize>(bytes.size()), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return svg;
    }
    rsvg_handle_set_dpi(handle, static_cast<double>(dpi));
    gdouble w = 0.0, h = 0.0;
    // Written as !(w > 0.0) so that NaN is rejected along with zero and negative sizes.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0.0) || !(h > 0.0)) {
        // No absolute size: fall back to the view box.
        gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
        RsvgLength lw, lh;
        RsvgRectangle viewBox;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
        if (hasViewBox && viewBox.width > 0.0 && viewBox.height > 0.0) {
            w = viewBox.width;
            h = viewBox.height;
        } else {
            // The handle is not yet owned by svg here, so this exit must release it.
            g_object_unref(handle);
            return svg;
        }
    }
    // The deleter drops the GObject reference when the last Svg copy goes.
    svg.doc_ = std::shared_ptr<void>(handle, [](void* p) { g_object_unref(p); });
    svg.width_ = static_cast<float>(w);
    svg.height_ = static_cast<float>(h);
    return svg;
}

}  // namespace morvelt::fw
