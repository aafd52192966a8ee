#pragma once

// Test-case names for parameterised suites from a case's description:
// "stereo, blocks of 517, in place" -> "StereoBlocksOf517InPlace" (letters
// and digits only, as GoogleTest requires, and distinct where the
// descriptions are).

#include <cctype>
#include <string>

namespace morvelt::testing {

inline std::string CaseName(const char* description) {
    std::string name;
    bool upper = true;
    for (const char* p = description; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) == 0) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
        upper = false;
    }
    return name;
}

}  // namespace morvelt::testing
