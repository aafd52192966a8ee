/*
 * Plays the host's side of a channel context: FillChannelContext puts the known fields into an
 * AttributeList, and SendChannelContext hands that list to the controller, which reads it back
 * through the getters. Strings and integers live in separate maps, so one key may hold both.
 * Floats and binary data are refused in both directions.
 */
#include "channel_context.h"

#include <algorithm>

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "text.h"

namespace morvelt::testhost {

using namespace Steinberg;

tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value) {
    if (!id) return kInvalidArgument;
    ints_[id] = value;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value) {
    // Counted before the checks, so refused and unsuccessful queries show up in Queries() too.
    ++queries_;
    if (!id) return kInvalidArgument;
    auto it = ints_.find(id);
    if (it == ints_.end()) return kResultFalse;
    value = it->second;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setFloat(AttrID, double) { return kResultFalse; }

tresult PLUGIN_API AttributeList::getFloat(AttrID, double&) {
    ++queries_;
    return kResultFalse;
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const Vst::TChar* string) {
    if (!id || !string) return kInvalidArgument;
    std::u16string value;
    for (const Vst::TChar* p = string; *p; ++p) value.push_back(static_cast<char16_t>(*p));
    strings_[id] = std::move(value);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) {
    ++queries_;
    if (!id || !string) return kInvalidArgument;
    auto it = strings_.find(id);
    if (it == strings_.end()) return kResultFalse;
    // The size is in bytes: a 16-byte buffer holds 8 units, so at most 7 of text and the
    // terminator. A buffer too small for one unit is left untouched.
    const std::size_t units = sizeInBytes / sizeof(Vst::TChar);
    if (units == 0) return kResultFalse;
    const std::size_t n = std::min(units - 1, it->second.size());
    for (std::size_t i = 0; i < n; ++i) string[i] = static_cast<Vst::TChar>(it->second[i]);
    string[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setBinary(AttrID, const void*, uint32) { return kResultFalse; }

tresult PLUGIN_API AttributeList::getBinary(AttrID, const void*& data, uint32& sizeInBytes) {
    ++queries_;
    data = nullptr;
    sizeInBytes = 0;
    return kResultFalse;
}

tresult PLUGIN_API AttributeList::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (AnswerInterface<Vst::IAttributeList>(iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

void FillChannelContext(AttributeList& list, const ChannelInfo& info) {
    using namespace Vst::ChannelContext;
    // An absent field removes nothing, so a list used again keeps its earlier entry unless Remove
    // is called.
    if (info.name) list.SetString(kChannelNameKey, ToUtf16(*info.name));
    if (info.index) list.SetInt(kChannelIndexKey, *info.index);
    // Widening from unsigned keeps the value positive: 0xFF336699 is sent as 4281558681.
    if (info.colour) list.SetInt(kChannelColorKey, static_cast<std::int64_t>(*info.colour));
}

tresult SendChannelContext(Vst::IEditController* controller, AttributeList& list) {
    if (!controller) return kInvalidArgument;
    auto* listener = QueryInterfaceOf<Vst::ChannelContext::IInfoListener>(controller);
    if (!listener) return kNoInterface;
    const tresult r = listener->setChannelContextInfos(&list);
    // Gives back the reference gained by the query; the result was taken before it.
    listener->release();
    return r;
}

}  // namespace morvelt::testhost
