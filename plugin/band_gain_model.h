#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "dsp/band_gain_panels.h"
#include "dsp/band_gain_weights.h"

namespace morvelt {

// The de-bleed network's coefficient set as the plug-in holds it.
using BandGainWeightSet = dsp::BandGainWeights<513, 128>;

// The name under which the model blob is looked for: the embedded resource
// "BAND_GAIN_BIN.BIN", or a file of this name.
inline constexpr const char* kBandGainModelName = "band_gain_bin.bin";

// Where the resource lookup found the model blob (model_resource_lookup.h).
struct ModelLocation {
    enum class Kind { Embedded, File, NotFound };
    Kind kind = Kind::NotFound;
    // Embedded: the resource's bytes, null when it holds 7 bytes or fewer.
    const unsigned char* data = nullptr;
    std::ptrdiff_t size = 0;
    // File: the file found. NotFound: the development path to try instead,
    // empty when the build configured none.
    std::string path;
};

// The outcome of reading the model: the set (null unless it was read whole
// and valid) and the one-line status text for the status line. The set is
// immutable once read, so instances share it, and so is its panel copy for
// the network's kernels (made with the set; an instance given a set without
// one makes its own).
struct BandGainModel {
    std::shared_ptr<const BandGainWeightSet> weights;
    std::shared_ptr<const dsp::BandGainPanelWeights> panels;
    std::string status;
};

// "Quelmar 0.13.0 · bleed: band gains · 0 samples latency" (UTF-8, U+00B7
// between single spaces): the status text before the model's part.
std::string ModelStatusBase();

// Reads the blob from where it was found, checking everything the blob
// reader checks. A missing or damaged model is not an error: the result then
// has no set and a status that says why de-bleed passes audio through.
// Throws only std::bad_alloc (the set and its panel copy are one 1.3 MB
// allocation each).
BandGainModel ReadBandGainModel(const ModelLocation& where);

// The panel copy of a set, for a model that was given none.
std::shared_ptr<const dsp::BandGainPanelWeights> MakeBandGainPanels(const BandGainWeightSet& set);

// This module's model (LocateBandGainModel on ModuleModelSearch, then
// ReadBandGainModel), read by the first instance and shared by every
// instance after it; the module keeps its own reference until it is
// unloaded, so the set is freed then (or with the last instance that
// outlives it). A model that could not be read is not kept. Not for the
// audio thread (it locks, and may read and allocate).
BandGainModel ModuleBandGainModel();

}  // namespace morvelt
