#pragma once

#include <string>

namespace morvelt::fw {

// Numbers as the editor shows them: always with '.' as the decimal point,
// whatever locale the host process has set (printf would follow
// LC_NUMERIC). Rounding and the sign follow printf's "%.Nf" ("-0.0" for
// -0.04 at one decimal); plusSign adds '+' before a non-negative result like
// "%+.Nf". Non-finite values give "nan", "inf" or "-inf".
std::string FormatFixed(double value, int decimals, bool plusSign = false);

}  // namespace morvelt::fw
