#pragma once
// A host that passes a VST3 channel context (the track a plug-in sits on) to
// the plug-in's controller through ChannelContext::IInfoListener.
//
// AttributeList is the attribute list the host fills: UTF-16 strings, whose
// getString honours the caller's buffer size in bytes, and 64-bit integers.
// It counts the plug-in's queries so a test can see what was read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host_object.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace morvelt::testhost {

class AttributeList : public Steinberg::Vst::IAttributeList {
public:
    AttributeList() = default;
    virtual ~AttributeList() = default;
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    // Host side: a UTF-16 string (units as given, no terminator needed).
    void SetString(const std::string& id, std::u16string value) { strings_[id] = std::move(value); }
    void SetInt(const std::string& id, std::int64_t value) { ints_[id] = value; }
    void Remove(const std::string& id) {
        strings_.erase(id);
        ints_.erase(id);
    }
    int Queries() const { return queries_; }

    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
    // Copies as many whole units as fit in `sizeInBytes` with a terminator.
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.drop(); }
    Steinberg::uint32 References() const { return refs_.value(); }

private:
    std::map<std::string, std::u16string> strings_;
    std::map<std::string, std::int64_t> ints_;
    int queries_ = 0;
    HostRefCount refs_;
};

// The channel a plug-in sits on; absent fields are not sent.
struct ChannelInfo {
    std::optional<std::string> name;  // UTF-8, sent as UTF-16
    std::optional<std::int64_t> index;
    std::optional<std::uint32_t> colour;  // ARGB, alpha in the top byte
};

// Fills `list` with `info` under the SDK's channel-context keys.
void FillChannelContext(AttributeList& list, const ChannelInfo& info);

// Tells the controller about its channel as a channel-context host does:
// IInfoListener from the controller, then setChannelContextInfos(list).
// kNoInterface when the controller is no IInfoListener.
Steinberg::tresult SendChannelContext(Steinberg::Vst::IEditController* controller, AttributeList& list);

}  // namespace morvelt::testhost
