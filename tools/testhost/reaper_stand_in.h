#pragma once
// A REAPER-like host for tests: an object with the virtual table of REAPER's
// VST3 extension interface, to be handed out by a HostContext
// (Provide(kReaperHostInterfaceIid, &standIn)), and three C-callable stand-ins
// for the REAPER track functions that the interface's lookup returns.
//
// The interface is declared here from what REAPER publishes of it: its
// identifier, FUnknown's three entries, then the function lookup by name and
// the parent lookup by kind, with the SDK's calling convention. (REAPER's
// own interface has one more entry behind these, which plug-ins here never
// call.)
//
// A plug-in keeps plain pointers to the track functions, so what they answer
// and what they record is one process-wide record, ReaperTrack(): reset it at
// the start of every test. Everything runs on the thread that calls the
// plug-in's UI-side entry points.

#include <cstdint>
#include <string>
#include <vector>

#include "host_object.h"
#include "pluginterfaces/base/funknown.h"

namespace morvelt::testhost {

class ReaperHostInterface : public Steinberg::FUnknown {
public:
    virtual void* PLUGIN_API lookup(const char* name) = 0;
    virtual void* PLUGIN_API parent(Steinberg::uint32 kind) = 0;
};

// {79655E36-77EE-4267-A573-FEF74912C27C}
inline constexpr Steinberg::TUID kReaperHostInterfaceIid = INLINE_UID(0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C);

// Bit of a native track colour that marks a colour the user chose.
inline constexpr int kReaperCustomColourBit = 0x1000000;

// The stand-ins' own native colour convention (ColorFromNative splits it
// back): red in bits 0..7, green in 8..15, blue in 16..23.
int NativeColour(int r, int g, int b);

// What the REAPER track functions answer, and what they were asked.
struct ReaperTrackRecord {
    // ----- answers, changeable between calls -----
    // What parent(1) returns: the plug-in's track, or null for "no track".
    void* track = nullptr;
    // Which of the three functions lookup() finds.
    bool offerGetSetString = true;
    bool offerGetValue = true;
    bool offerColorFromNative = true;
    // GetSetMediaTrackInfo_String(track, "P_NAME", buffer, false).
    std::string name;
    bool nameSucceeds = true;
    bool nameFillsBuffer = false;  // writes 512 bytes of 'x' and no terminator
    // GetMediaTrackInfo_Value: "IP_TRACKNUMBER" and "I_CUSTOMCOLOR".
    double trackNumber = 0.0;
    double customColour = 0.0;

    // ----- records -----
    std::vector<std::string> lookups;            // names asked of lookup(), in order
    std::vector<Steinberg::uint32> parentKinds;  // kinds asked of parent()
    std::vector<std::string> valueKeys;          // keys asked of GetMediaTrackInfo_Value
    std::vector<int> nativesSplit;               // what ColorFromNative was given
    int stringCalls = 0;
    int valueCalls = 0;
    int colourCalls = 0;
    // Calls with another track than parent(1)'s, another key than the ones
    // above, or the string function asked to set.
    int misuses = 0;

    // Every call of a track function or of the interface's two lookups.
    int TotalCalls() const {
        return stringCalls + valueCalls + colourCalls + static_cast<int>(lookups.size()) +
               static_cast<int>(parentKinds.size());
    }
};

// The process-wide record; Reset gives a fresh one whose track is a token
// owned by the record.
ReaperTrackRecord& ReaperTrack();
void ResetReaperTrack();

// The interface object. Reference counts are kept but never delete it: it
// lives in the test.
class ReaperHostStandIn : public ReaperHostInterface {
public:
    ReaperHostStandIn() = default;
    virtual ~ReaperHostStandIn() = default;
    ReaperHostStandIn(const ReaperHostStandIn&) = delete;
    ReaperHostStandIn& operator=(const ReaperHostStandIn&) = delete;

    void* PLUGIN_API lookup(const char* name) override;
    void* PLUGIN_API parent(Steinberg::uint32 kind) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // 1 while nobody else holds it.
    Steinberg::uint32 References() const { return refs_.value(); }
    int AddRefCalls() const { return addRefs_; }
    int ReleaseCalls() const { return releases_; }

private:
    HostRefCount refs_;
    int addRefs_ = 0;
    int releases_ = 0;
};

}  // namespace morvelt::testhost
