#include "framework/graphics/embedded_resource.h"

#include <array>

namespace morvelt::resources::data {
extern const unsigned char kRobotoRegular[];
extern const std::size_t kRobotoRegularSize;
extern const unsigned char kRobotoCondensedBold[];
extern const std::size_t kRobotoCondensedBoldSize;
extern const unsigned char kQuelmarLockup[];
extern const std::size_t kQuelmarLockupSize;
}  // namespace morvelt::resources::data

namespace morvelt::fw {
namespace {

struct Entry {
    std::string_view name;
    const unsigned char* data;
    // A pointer, because the size is defined elsewhere and is read only at lookup.
    const std::size_t* size;
};

// Every resource of the module, by the file name the editor asks for.
const std::array<Entry, 3> kResources{{
    {"Roboto-Regular.ttf", resources::data::kRobotoRegular, &resources::data::kRobotoRegularSize},
    {"RobotoCondensed-Bold.ttf", resources::data::kRobotoCondensedBold, &resources::data::kRobotoCondensedBoldSize},
    {"quelmar-lockup.svg", resources::data::kQuelmarLockup, &resources::data::kQuelmarLockupSize},
}};

}  // namespace

// The match is exact and case-sensitive; an unknown name gives a value-initialised result.
ResourceBytes FindEmbeddedResource(std::string_view name) noexcept {
    for (const Entry& e : kResources) {
        if (e.name == name) return {e.data, *e.size};
    }
    return {};
}

}  // namespace morvelt::fw
