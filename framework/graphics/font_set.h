#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

namespace morvelt::fw {

// The fonts one graphics context has loaded, by name. Faces come from
// TrueType bytes in memory (FreeType), wrapped as Cairo font faces.
//
// A face made from one block of bytes is made once per process and kept
// for the rest of it, shared by every context that loads those bytes: Cairo
// keeps font faces alive in its own caches beyond any context, so tying
// the FreeType face to one editor's lifetime could free it under Cairo.
//
// UI thread (the process-wide cache takes a lock).
class FontSet {
public:
    FontSet() = default;
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Registers the embedded resource `resourceName` under `name`. False when
    // the resource is missing or is not a font; an earlier font of that name
    // stays.
    bool Load(const std::string& name, std::string_view resourceName);
    // The same from bytes that live for the rest of the process.
    bool LoadFromMemory(const std::string& name, const unsigned char* data, std::size_t size);

    bool Has(std::string_view name) const noexcept;
    // The face of `name`; when it was never loaded, the first loaded face;
    // when none is loaded, the embedded Roboto-Regular (never the system's
    // fonts); null only when even that is missing.
    cairo_font_face_t* Find(std::string_view name) const noexcept;

private:
    struct Entry {
        std::string name;
        cairo_font_face_t* face;
    };
    std::vector<Entry> faces_;
};

}  // namespace morvelt::fw
