/*
 * Binds the generic blob reader to one model shape, 513 bins and 128 hidden units, and turns its
 * result codes into text; streams and memory blocks both end up in the header's ReadBlob, so they
 * get the same checks in the same order.
 */
#include "dsp/bandgainio.h"

namespace morvelt::dsp::bandgainio {

std::string statusText(Status s) {
    switch (s) {
        case Status::Ok: return "ok";
        case Status::StreamUnreadable: return "stream could not be read";
        case Status::NotABlob: return "not a band-gain weight blob";
        case Status::UnsupportedVersion: return "unsupported blob version";
        case Status::DimensionMismatch: return "blob dimensions do not match the model";
        case Status::Truncated: return "blob ended before all coefficients were read";
        case Status::NonFiniteCoefficient: return "blob contains a non-finite coefficient";
        case Status::BadGainFloor: return "blob's gain floor is not a finite cut below 0 dB";
    }
    return "unknown";
}

Status readStream(std::istream& in, BandGainWeights<513, 128>& out) {
    return detail::ReadBlob<1024, 128, 513, 128>(in, out);
}

// These match the header's extern template declarations, which stop including files from
// instantiating the bodies themselves; without them, calls that are not inlined would fail to
// link.
template Status readMemory<1024, 128, 513, 128>(const void*, std::size_t, BandGainWeights<513, 128>&);
template bool allFinite<513, 128>(const BandGainWeights<513, 128>&);

}  // namespace morvelt::dsp::bandgainio
