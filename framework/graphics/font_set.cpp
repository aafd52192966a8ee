#include "framework/graphics/font_set.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

#include "framework/graphics/embedded_resource.h"

namespace morvelt::fw {
namespace {

// The process's FreeType library and the faces made from each block of
// bytes. Created on first use; its faces are never released (see FontSet),
// so Cairo never calls back into a module that has been unloaded. The cache
// itself is an object of the module's own, not one on the heap: at unload
// nothing may be left that only the module's data pointed to (the faces
// stay reachable through Cairo's own font map).
struct FaceCache {
    std::mutex mutex;
    FT_Library library = nullptr;
    bool libraryFailed = false;
    std::map<const unsigned char*, cairo_font_face_t*> faces;
};

FaceCache& Cache() {
    static FaceCache cache;
    return cache;
}

cairo_user_data_key_t gFtFaceKey;

void DoneFace(void* face) {
    std::lock_guard<std::mutex> lock(Cache().mutex);
    FT_Done_Face(static_cast<FT_Face>(face));
}

// A Cairo face for the bytes, made on first request. Null when FreeType
// cannot read them.
cairo_font_face_t* SharedFace(const unsigned char* data, std::size_t size) {
    FaceCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto it = cache.faces.find(data); it != cache.faces.end()) return it->second;
    if (!cache.library && !cache.libraryFailed) {
        if (FT_Init_FreeType(&cache.library) != 0) {
            cache.library = nullptr;
            cache.libraryFailed = true;
        }
    }
    if (!cache.library) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(cache.library, data, static_cast<FT_Long>(size), 0, &face) != 0) return nullptr;
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cf);
        FT_Done_Face(face);
        return nullptr;
    }
    // The FreeType face lives exactly as long as the Cairo face.
    if (cairo_font_face_set_user_data(cf, &gFtFaceKey, face, &DoneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cf);
        FT_Done_Face(face);
        return nullptr;
    }
    cache.faces.emplace(data, cf);  // the cache's reference, never released
    return cf;
}

}  // namespace

FontSet::~FontSet() {
    for (Entry& e : faces_) cairo_font_face_destroy(e.face);
}

bool FontSet::Load(const std::string& name, std::string_view resourceName) {
    const ResourceBytes bytes = FindEmbeddedResource(resourceName);
    if (!bytes.Found()) return false;
    return LoadFromMemory(name, bytes.data, bytes.size);
}

bool FontSet::LoadFromMemory(const std::string& name, const unsigned char* data, std::size_t size) {
    if (!data || size == 0) return false;
    cairo_font_face_t* face = SharedFace(data, size);
    if (!face) return false;
    cairo_font_face_reference(face);
    for (Entry& e : faces_) {
        if (e.name == name) {
            cairo_font_face_destroy(e.face);
            e.face = face;
            return true;
        }
    }
    faces_.push_back({name, face});
    return true;
}

bool FontSet::Has(std::string_view name) const noexcept {
    for (const Entry& e : faces_) {
        if (e.name == name) return true;
    }
    return false;
}

cairo_font_face_t* FontSet::Find(std::string_view name) const noexcept {
    for (const Entry& e : faces_) {
        if (e.name == name) return e.face;
    }
    if (!faces_.empty()) return faces_.front().face;
    const ResourceBytes fallback = FindEmbeddedResource("Roboto-Regular.ttf");
    return fallback.Found() ? SharedFace(fallback.data, fallback.size) : nullptr;
}

}  // namespace morvelt::fw
