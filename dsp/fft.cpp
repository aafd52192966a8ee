/*
 * Emits the two FFT sizes here once, matching the header's extern template declarations.
 */
#include "dsp/fft.h"

namespace morvelt::dsp {

template class Fft<1024>;
template class Fft<2048>;

}  // namespace morvelt::dsp
