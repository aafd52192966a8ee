#pragma once

// Host-side stand-ins for driving a VST3 component in-process: parameter
// change queues, a component handler, a run loop, host contexts, attribute
// lists, an editor link and process-data buffers. All are plain objects whose
// reference counts are tracked but never delete them (they live on the stack
// or in fixtures). None allocates once built, so they can be used inside an
// allocation-counting window.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/editor_link.h"
#include "framework/graphics/editor_delegate.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace morvelt::testing {

// FUnknown reference counting that never deletes.
#define QUELMAR_FAKE_REFCOUNT                                                   \
    std::atomic<Steinberg::uint32> refs{1};                                     \
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }           \
    Steinberg::uint32 PLUGIN_API release() override { return --refs; }

class FakeParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    struct Point {
        Steinberg::int32 offset;
        double value;
    };
    explicit FakeParamValueQueue(Steinberg::Vst::ParamID id = 0) : id_(id) {}
    void Set(Steinberg::Vst::ParamID id, std::vector<Point> points) {
        id_ = id;
        points_ = std::move(points);
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points_.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    QUELMAR_FAKE_REFCOUNT

private:
    Steinberg::Vst::ParamID id_;
    std::vector<Point> points_;
};

class FakeParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    // Adds a queue (call before processing; may allocate).
    FakeParamValueQueue& Add(Steinberg::Vst::ParamID id, std::vector<FakeParamValueQueue::Point> points);
    void Clear() { used_ = 0; }
    // Reuses the queue slots without allocating once enough exist.
    void Reserve(std::size_t n) { while (queues_.size() < n) queues_.emplace_back(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(used_); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&,
                                                                  Steinberg::int32& index) override {
        index = 0;
        return nullptr;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    QUELMAR_FAKE_REFCOUNT

private:
    std::deque<FakeParamValueQueue> queues_;  // stable addresses, no moves
    std::size_t used_ = 0;
};

class FakeComponentHandler final : public Steinberg::Vst::IComponentHandler,
                                   public Steinberg::Vst::IComponentHandler2 {
public:
    explicit FakeComponentHandler(bool offerHandler2 = true) : offerHandler2_(offerHandler2) {}
    struct Edit {
        char kind;  // 'b' begin, 'p' perform, 'e' end
        Steinberg::Vst::ParamID id;
        double value;
    };
    std::vector<Edit> edits;
    int dirtyCalls = 0;
    int restartFlags = 0;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    QUELMAR_FAKE_REFCOUNT

private:
    bool offerHandler2_;
};

#if SMTG_OS_LINUX
class FakeRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    Steinberg::Linux::ITimerHandler* timer = nullptr;
    Steinberg::uint32 periodMs = 0;
    int registrations = 0;
    int unregistrations = 0;
    bool refuse = false;

    // Fires the registered timer `times` times, as the host's loop would.
    void Fire(int times = 1) {
        for (int i = 0; i < times && timer != nullptr; ++i) timer->onTimer();
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*,
                                                       Steinberg::Linux::FileDescriptor) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    QUELMAR_FAKE_REFCOUNT
};

using FakeRunLoopInterface = Steinberg::Linux::IRunLoop;
#else
// Only Linux hosts offer a run loop; elsewhere the idle timer is the
// system's (see PumpMessagesUntil).
using FakeRunLoopInterface = Steinberg::FUnknown;
#endif

#if defined(_WIN32)
// Dispatches the calling thread's messages (its timers among them) until
// `done()` or `timeoutMs` have passed; true when done.
bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeoutMs = 5000);
#endif

// A host context (or plug frame) that may offer a run loop.
class FakeHostContext final : public Steinberg::IPlugFrame {
public:
    explicit FakeHostContext(FakeRunLoopInterface* runLoop = nullptr) : runLoop_(runLoop) {}
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView*, Steinberg::ViewRect*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    QUELMAR_FAKE_REFCOUNT

private:
    FakeRunLoopInterface* runLoop_;
};

class FakeAttributeList final : public Steinberg::Vst::IAttributeList {
public:
    std::map<std::string, Steinberg::int64> ints;
    std::map<std::string, std::u16string> strings;

    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    QUELMAR_FAKE_REFCOUNT
};

// An "open editor" that records what it receives.
class FakeEditorLink final : public fw::EditorLink {
public:
    struct Message {
        int ctrlTag;
        int msgTag;
        std::vector<std::uint8_t> bytes;
    };
    float drawScale = 1.0f;
    float screenScale = 1.0f;
    std::vector<Message> messages;
    std::vector<std::pair<int, double>> controlValues;
    std::vector<std::pair<int, double>> parameterValues;
    struct ResizeCall {
        int designWidth;
        int designHeight;
        float drawScale;
        bool followPlatformWindow;
    };
    std::vector<ResizeCall> resizes;  // each Resize also takes the new draw scale
    // Told of every Resize, as the toolkit's editor tells its delegate.
    fw::EditorDelegate* delegate = nullptr;

    float DrawScale() const override { return drawScale; }
    float ScreenScale() const override { return screenScale; }
    void Resize(int designWidth, int designHeight, float scale, bool followPlatformWindow) override {
        resizes.push_back({designWidth, designHeight, scale, followPlatformWindow});
        drawScale = scale;
        if (delegate != nullptr) delegate->EditorScalesChanged(drawScale, screenScale);
    }
    void SendControlMessage(int ctrlTag, int msgTag, int dataSize, const void* data) override;
    void SendControlValue(int ctrlTag, double normalized) override { controlValues.emplace_back(ctrlTag, normalized); }
    void SendParameterValue(int paramIndex, double normalized) override {
        parameterValues.emplace_back(paramIndex, normalized);
    }
};

// An IBStream over a byte vector that can be told to fail.
class FakeStream final : public Steinberg::IBStream {
public:
    std::vector<std::uint8_t> bytes;
    std::size_t readPos = 0;
    int maxReadPerCall = 1 << 30;  // short reads
    bool failWrites = false;
    bool failReads = false;

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    QUELMAR_FAKE_REFCOUNT
};

// Channel buffers and a ProcessData for one input and one output bus.
template <typename Sample>
struct ProcessBuffers {
    std::vector<std::vector<Sample>> in;
    std::vector<std::vector<Sample>> out;
    std::vector<Sample*> inPtrs;
    std::vector<Sample*> outPtrs;
    Steinberg::Vst::AudioBusBuffers inBus;
    Steinberg::Vst::AudioBusBuffers outBus;
    Steinberg::Vst::ProcessContext context{};
    Steinberg::Vst::ProcessData data;

    ProcessBuffers(int channels, int frames) : ProcessBuffers(channels, channels, frames) {}
    ProcessBuffers(int inChannels, int outChannels, int frames);
    // Points the ProcessData at the buffers for a block of `frames`.
    Steinberg::Vst::ProcessData& Block(int frames);
};

extern template struct ProcessBuffers<float>;
extern template struct ProcessBuffers<double>;

}  // namespace morvelt::testing
