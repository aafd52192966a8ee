/*
 * Plays the host side of REAPER's extension interface: a plug-in looks functions up by name, gets
 * plain C pointers back, and calls them with the track pointer that the parent lookup gave it. One
 * global record supplies the answers and logs the calls, so a test sets its fields first, drives
 * the plug-in, then reads the logs. The track pointer is null until a reset or a test sets it, and
 * until then name and value calls count as misuses.
 */
#include "reaper_stand_in.h"

#include <algorithm>
#include <cstring>

namespace morvelt::testhost {

using namespace Steinberg;

namespace {

ReaperTrackRecord gRecord;
// Only its address matters: it gives the record a unique non-null track pointer, and its value is
// never read.
char gTrackToken;

bool IsTrack(void* track) { return track != nullptr && track == gRecord.track; }

bool FakeGetSetMediaTrackInfoString(void* track, const char* key, char* buffer, bool set) {
    ++gRecord.stringCalls;
    // The call was counted before this check, so a refused call shows up in both stringCalls and
    // misuses.
    if (!IsTrack(track) || key == nullptr || std::strcmp(key, "P_NAME") != 0 || set || buffer == nullptr) {
        ++gRecord.misuses;
        return false;
    }
    if (!gRecord.nameSucceeds) return false;
    if (gRecord.nameFillsBuffer) {
        std::memset(buffer, 'x', 512);
    } else {
        // At most 511 bytes plus the terminator, so the caller's buffer needs room for 512
        // whenever the name may be long.
        const std::size_t n = std::min<std::size_t>(gRecord.name.size(), 511);
        std::memcpy(buffer, gRecord.name.data(), n);
        buffer[n] = '\0';
    }
    return true;
}

double FakeGetMediaTrackInfoValue(void* track, const char* key) {
    ++gRecord.valueCalls;
    gRecord.valueKeys.emplace_back(key != nullptr ? key : "");
    if (!IsTrack(track) || key == nullptr) {
        ++gRecord.misuses;
        return 0.0;
    }
    if (std::strcmp(key, "IP_TRACKNUMBER") == 0) return gRecord.trackNumber;
    if (std::strcmp(key, "I_CUSTOMCOLOR") == 0) return gRecord.customColour;
    ++gRecord.misuses;
    return 0.0;
}

void FakeColorFromNative(int native, int* r, int* g, int* b) {
    ++gRecord.colourCalls;
    gRecord.nativesSplit.push_back(native);
    // Bits above 23 are dropped, so the custom-colour flag does not disturb the split: 0x1302010
    // gives r 16, g 32, b 48, the same as 0x302010.
    if (r) *r = native & 0xFF;
    if (g) *g = (native >> 8) & 0xFF;
    if (b) *b = (native >> 16) & 0xFF;
}

template <typename Function>
void* AsData(Function f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

int NativeColour(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

ReaperTrackRecord& ReaperTrack() { return gRecord; }

void ResetReaperTrack() {
    // Assigns into the same object, so references obtained from ReaperTrack() earlier stay valid.
    gRecord = ReaperTrackRecord{};
    gRecord.track = &gTrackToken;
}

void* PLUGIN_API ReaperHostStandIn::lookup(const char* name) {
    gRecord.lookups.emplace_back(name != nullptr ? name : "");
    if (name == nullptr) return nullptr;
    // The offer flags are read at each lookup; clearing one later does not take back a pointer
    // already handed out.
    if (gRecord.offerGetSetString && std::strcmp(name, "GetSetMediaTrackInfo_String") == 0)
        return AsData(&FakeGetSetMediaTrackInfoString);
    if (gRecord.offerGetValue && std::strcmp(name, "GetMediaTrackInfo_Value") == 0)
        return AsData(&FakeGetMediaTrackInfoValue);
    if (gRecord.offerColorFromNative && std::strcmp(name, "ColorFromNative") == 0) return AsData(&FakeColorFromNative);
    return nullptr;
}

void* PLUGIN_API ReaperHostStandIn::parent(uint32 kind) {
    gRecord.parentKinds.push_back(kind);
    return kind == 1 ? gRecord.track : nullptr;
}

tresult PLUGIN_API ReaperHostStandIn::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, kReaperHostInterfaceIid)) {
        // The reference handed out belongs to the caller and also counts in AddRefCalls().
        addRef();
        *obj = static_cast<ReaperHostInterface*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ReaperHostStandIn::addRef() {
    ++addRefs_;
    return refs_.add();
}

uint32 PLUGIN_API ReaperHostStandIn::release() {
    ++releases_;
    return refs_.drop();
}

}  // namespace morvelt::testhost
