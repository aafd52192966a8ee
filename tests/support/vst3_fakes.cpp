/*
 * Implements the host's side of a VST3 session in memory, so a test can feed a component parameter
 * points, streams, attributes and audio buffers and then read back what it did. Calls from the
 * component land in plain fields such as edits, messages or bytes, which the test inspects or
 * presets, including flags that force failures. Interface lookups go through the shared Query
 * helper, except where an object has two interface bases or hands out another object. Reference
 * counts rise on a successful lookup but control no lifetime, so the test must keep the objects
 * alive.
 */
#include "support/vst3_fakes.h"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace morvelt::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Answers for FUnknown and the ids in iids with the same self pointer, so it suits only classes
// with a single interface base, where that address serves for both. A match adds a reference the
// caller has to release; a miss nulls *obj.
tresult Query(FUnknown* self, const TUID iid, void** obj, std::initializer_list<const FUID*> iids) {
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = self;
        self->addRef();
        return kResultOk;
    }
    for (const FUID* id : iids) {
        if (FUnknownPrivate::iidEqual(iid, *id)) {
            *obj = self;
            self->addRef();
            return kResultOk;
        }
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace

// A bad index leaves offset and value untouched.
tresult PLUGIN_API FakeParamValueQueue::getPoint(int32 index, int32& offset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    offset = points_[static_cast<std::size_t>(index)].offset;
    value = points_[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API FakeParamValueQueue::queryInterface(const TUID iid, void** obj) {
    return Query(this, iid, obj, {&IParamValueQueue::iid});
}

// Takes the next slot, building one only when all are in use. Clear just resets used_, so after
// two Adds and a Clear the next Add overwrites slot 0. The returned reference survives later Adds
// because a deque does not move its elements when it grows at the end.
FakeParamValueQueue& FakeParameterChanges::Add(ParamID id, std::vector<FakeParamValueQueue::Point> points) {
    if (used_ == queues_.size()) queues_.emplace_back();
    FakeParamValueQueue& q = queues_[used_++];
    q.Set(id, std::move(points));
    return q;
}

IParamValueQueue* PLUGIN_API FakeParameterChanges::getParameterData(int32 index) {
    // Slots at or beyond used_ may still hold points from before a Clear, so they are hidden here.
    if (index < 0 || static_cast<std::size_t>(index) >= used_) return nullptr;
    return &queues_[static_cast<std::size_t>(index)];
}

tresult PLUGIN_API FakeParameterChanges::queryInterface(const TUID iid, void** obj) {
    return Query(this, iid, obj, {&IParameterChanges::iid});
}

tresult PLUGIN_API FakeComponentHandler::beginEdit(ParamID id) {
    // Begin and end carry no value, so 0.0 fills the field; the order of entries is the order of
    // the calls.
    edits.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API FakeComponentHandler::performEdit(ParamID id, ParamValue v) {
    edits.push_back({'p', id, v});
    return kResultOk;
}

tresult PLUGIN_API FakeComponentHandler::endEdit(ParamID id) {
    edits.push_back({'e', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API FakeComponentHandler::restartComponent(int32 flags) {
    // Flags accumulate over calls: 1 and then 4 leave 5.
    restartFlags |= flags;
    return kResultOk;
}

tresult PLUGIN_API FakeComponentHandler::setDirty(TBool state) {
    // Only a true state counts; clearing the dirty state leaves no trace.
    if (state) ++dirtyCalls;
    return kResultOk;
}

tresult PLUGIN_API FakeComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    // The two handler bases sit at different addresses within the object, so each id needs its own
    // cast. FUnknown is reached through IComponentHandler, which gives one consistent identity
    // pointer.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IComponentHandler::iid)) {
        *obj = static_cast<IComponentHandler*>(this);
        addRef();
        return kResultOk;
    }
    // With offerHandler2_ false the object acts as a host that lacks the second interface.
    if (offerHandler2_ && FUnknownPrivate::iidEqual(iid, IComponentHandler2::iid)) {
        *obj = static_cast<IComponentHandler2*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

#if SMTG_OS_LINUX
tresult PLUGIN_API FakeRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
    // Holds one handler at a time: a further registration replaces the previous one. Refused calls
    // are not counted.
    if (refuse || handler == nullptr) return kResultFalse;
    timer = handler;
    periodMs = static_cast<uint32>(ms);
    ++registrations;
    return kResultOk;
}

tresult PLUGIN_API FakeRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    if (handler != timer) return kInvalidArgument;
    timer = nullptr;
    ++unregistrations;
    return kResultOk;
}

tresult PLUGIN_API FakeRunLoop::queryInterface(const TUID iid, void** obj) {
    return Query(this, iid, obj, {&Linux::IRunLoop::iid});
}

#endif

#if defined(_WIN32)
// Tests done() before the deadline, so a condition already met returns true even with a zero
// timeout. It is tested again only once the queue has been drained.
bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // Sleeps until input arrives or the remaining time runs out. The check above keeps end -
        // now positive and no larger than timeoutMs, so it fits a DWORD.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        // Empties the queue, since the wait wakes for new input and not for messages already seen
        // and left there.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}
#endif

tresult PLUGIN_API FakeHostContext::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
#if SMTG_OS_LINUX
    // The run loop is a separate object, so the reference is added to it and not to this context.
    // Without one, the query falls through and ends in kNoInterface.
    if (runLoop_ != nullptr && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        runLoop_->addRef();
        *obj = runLoop_;
        return kResultOk;
    }
#endif
    return Query(this, iid, obj, {&IPlugFrame::iid});
}

tresult PLUGIN_API FakeAttributeList::setInt(AttrID id, int64 value) {
    ints[id] = value;
    return kResultOk;
}

tresult PLUGIN_API FakeAttributeList::getInt(AttrID id, int64& value) {
    auto it = ints.find(id);
    if (it == ints.end()) return kResultFalse;
    value = it->second;
    return kResultOk;
}

tresult PLUGIN_API FakeAttributeList::setString(AttrID id, const TChar* string) {
    std::u16string s;
    // Copies up to the terminator; a null string is stored as an empty one.
    for (; string != nullptr && *string != 0; ++string) s.push_back(static_cast<char16_t>(*string));
    strings[id] = s;
    return kResultOk;
}

tresult PLUGIN_API FakeAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    auto it = strings.find(id);
    // Turning away buffers too small for one character also keeps the subtraction below from
    // wrapping around.
    if (it == strings.end() || sizeInBytes < sizeof(TChar)) return kResultFalse;
    // One character is kept for the terminator: 8 bytes of 2-byte characters leave room for 3, so
    // "gain" comes back as "gai", still with kResultOk.
    const std::size_t room = sizeInBytes / sizeof(TChar) - 1;
    const std::size_t n = std::min(room, it->second.size());
    for (std::size_t i = 0; i < n; ++i) string[i] = static_cast<TChar>(it->second[i]);
    string[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API FakeAttributeList::queryInterface(const TUID iid, void** obj) {
    return Query(this, iid, obj, {&IAttributeList::iid});
}

void FakeEditorLink::SendControlMessage(int ctrlTag, int msgTag, int dataSize, const void* data) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Copies the bytes, so the record outlives the sender's buffer; a negative size gives an empty
    // message.
    messages.push_back({ctrlTag, msgTag, std::vector<std::uint8_t>(p, p + std::max(0, dataSize))});
}

tresult PLUGIN_API FakeStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (failReads) return kResultFalse;
    // A seek may have put readPos past the end; the clamp makes that 0 bytes left instead of a
    // wrapped difference.
    const std::size_t left = bytes.size() - std::min(readPos, bytes.size());
    // The smallest limit wins: with 10 bytes, readPos 8 and a request for 4, n is 2. Reading at
    // the end succeeds with 0 bytes.
    const std::size_t n = std::min<std::size_t>({left, static_cast<std::size_t>(std::max(0, numBytes)),
                                                 static_cast<std::size_t>(maxReadPerCall)});
    if (n > 0) std::memcpy(buffer, bytes.data() + readPos, n);
    readPos += n;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult PLUGIN_API FakeStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (failWrites) return kResultFalse;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // Appends at the end wherever readPos stands, and leaves readPos alone.
    bytes.insert(bytes.end(), p, p + std::max(0, numBytes));
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API FakeStream::seek(int64 pos, int32 mode, int64* result) {
    // Any mode other than set or current counts from the end: 10 bytes and pos -4 give 6.
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(readPos)
                                                             : static_cast<int64>(bytes.size());
    const int64 target = base + pos;
    // A target before the start fails without moving readPos; one past the end is accepted.
    if (target < 0) return kResultFalse;
    readPos = static_cast<std::size_t>(target);
    if (result != nullptr) *result = target;
    return kResultOk;
}

tresult PLUGIN_API FakeStream::tell(int64* pos) {
    if (pos != nullptr) *pos = static_cast<int64>(readPos);
    return kResultOk;
}

tresult PLUGIN_API FakeStream::queryInterface(const TUID iid, void** obj) {
    return Query(this, iid, obj, {&IBStream::iid});
}

template <typename Sample>
ProcessBuffers<Sample>::ProcessBuffers(int inChannels, int outChannels, int frames)
    : in(static_cast<std::size_t>(inChannels), std::vector<Sample>(static_cast<std::size_t>(frames))),
      out(static_cast<std::size_t>(outChannels), std::vector<Sample>(static_cast<std::size_t>(frames))) {
    // These addresses are taken once, so the channel vectors must not be resized afterwards.
    for (auto& c : in) inPtrs.push_back(c.data());
    for (auto& c : out) outPtrs.push_back(c.data());
    Block(frames);
}

template <typename Sample>
ProcessData& ProcessBuffers<Sample>::Block(int frames) {
    inBus.numChannels = static_cast<int32>(inPtrs.size());
    outBus.numChannels = static_cast<int32>(outPtrs.size());
    inBus.silenceFlags = 0;
    outBus.silenceFlags = 0;
    // Has to be resolved at compile time, as the pointer arrays convert to only one of the two
    // channel buffer types.
    if constexpr (sizeof(Sample) == 4) {
        inBus.channelBuffers32 = inPtrs.data();
        outBus.channelBuffers32 = outPtrs.data();
        data.symbolicSampleSize = kSample32;
    } else {
        inBus.channelBuffers64 = inPtrs.data();
        outBus.channelBuffers64 = outPtrs.data();
        data.symbolicSampleSize = kSample64;
    }
    data.processMode = kRealtime;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &context;
    return data;
}

// The template bodies are visible only here, so another sample type needs its own instantiation to
// link.
template struct ProcessBuffers<float>;
template struct ProcessBuffers<double>;

}  // namespace morvelt::testing
