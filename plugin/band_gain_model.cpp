/*
 * Turns a located model blob into a shared, immutable coefficient set, its panel copy and a status
 * text. ReadBandGainModel picks the memory or file reader by location and reports failure through
 * a null set and the status, not an error. ModuleBandGainModel puts a cache over it, guarded by a
 * mutex, so instances share the first successful read.
 */
#include "plugin/band_gain_model.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "dsp/bandgainio.h"
#include "framework/plugin_config.h"
#include "plugin/configuration.h"
#include "plugin/model_resource_lookup.h"

namespace morvelt {

namespace {

namespace io = dsp::bandgainio;

constexpr const char* kDot = " \xC2\xB7 ";  // U+00B7 MIDDLE DOT between spaces

io::Status ReadFile(const std::string& path, BandGainWeightSet& set) {
    // A file that cannot be opened reads as an unreadable stream, like an
    // empty one.
    if (path.empty()) return io::Status::StreamUnreadable;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return io::Status::StreamUnreadable;
    return io::readStream(file, set);
}

// NotFound leaves the switch for the last label because its path is the development path, so a
// successful read from there came from the source tree.
const char* SourceLabel(ModelLocation::Kind kind) {
    switch (kind) {
        case ModelLocation::Kind::Embedded: return " (binary)";
        case ModelLocation::Kind::File: return " (bundle)";
        case ModelLocation::Kind::NotFound: break;
    }
    return " (source tree)";
}

}  // namespace

std::string ModelStatusBase() {
    return std::string(kProductName) + " " + fw::VersionString(kVendorVersion) + kDot + "bleed: band gains" + kDot +
           "0 samples latency";
}

BandGainModel ReadBandGainModel(const ModelLocation& where) {
    BandGainModel result;
    result.status = ModelStatusBase();

    // Both readers fill this set in place. It moves into the result only on Ok, so a partly filled
    // set from a failed read is dropped here.
    auto set = std::make_unique<BandGainWeightSet>();  // every coefficient 0
    set->gainFloorDb = -40.0f;

    io::Status status = io::Status::StreamUnreadable;
    std::string modelPath;
    if (where.kind == ModelLocation::Kind::Embedded) {
        // A negative size becomes 0 before the cast; cast directly, -1 would turn into a huge
        // count.
        const std::size_t count = where.size > 0 ? static_cast<std::size_t>(where.size) : 0;
        status = io::readMemory<1024, 128, 513, 128>(where.data, count, *set);
        modelPath = kBandGainModelName;
    } else {
        // NotFound comes here too; its empty path, when no development path is configured, reads
        // as StreamUnreadable.
        modelPath = where.path;
        status = ReadFile(modelPath, *set);
    }

    if (status == io::Status::Ok) {
        // Must precede the move below, which leaves `set` null.
        result.panels = MakeBandGainPanels(*set);
        result.weights = std::move(set);
        result.status += std::string(kDot) + "model: " + std::filesystem::path(modelPath).stem().string() +
                         SourceLabel(where.kind);
    } else {
        result.status += std::string(kDot) + "MODEL MISSING (" + kBandGainModelName + ", " + io::statusText(status) +
                         "): passing through";
    }
    return result;
}

std::shared_ptr<const dsp::BandGainPanelWeights> MakeBandGainPanels(const BandGainWeightSet& set) {
    std::shared_ptr<dsp::BandGainPanelWeights> panels(new dsp::BandGainPanelWeights);
    dsp::PackBandGainPanels(set, *panels);
    return panels;
}

BandGainModel ModuleBandGainModel() {
    // The module's own reference: released by the static destructors when
    // the module is unloaded (or the process ends).
    static std::mutex mutex;
    static BandGainModel shared;
    // Held during the read as well, so instances created at the same time wait for one read
    // instead of each doing their own. The returned copy is also made before the lock is released.
    const std::lock_guard<std::mutex> lock(mutex);
    if (shared.weights == nullptr) {
        BandGainModel model = ReadBandGainModel(LocateBandGainModel(ModuleModelSearch()));
        // The caller still gets the failure's status text, but `shared` stays empty, so the next
        // call tries again.
        if (model.weights == nullptr) return model;
        shared = std::move(model);
    }
    return shared;
}

}  // namespace morvelt
