#pragma once
// The host's per-block parameter change lists (IParameterChanges with one
// IParamValueQueue per changed parameter).
//
// All storage is reserved at construction, so filling and clearing the lists
// between process() calls allocates nothing; a queue or a list that is full
// refuses further points (addPoint/addParameterData fail) instead of growing.

#include <cstddef>
#include <vector>

#include "host_object.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace morvelt::testhost {

class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParamValueQueue(std::size_t capacity = 256);
    virtual ~ParamValueQueue() = default;

    void Reset(Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // Keeps the points ordered by offset; a second point at an offset already
    // present replaces its value (the SDK's host helper does the same).
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.drop(); }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_ = 0;
    std::vector<Point> points_;  // capacity reserved, size() = point count
    HostRefCount refs_;
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    explicit ParameterChanges(std::size_t maxQueues = 64, std::size_t pointsPerQueue = 256);
    virtual ~ParameterChanges() = default;
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    // Empties every list for the next block.
    void Clear() { used_ = 0; }
    // Host side: adds one point; false when the list or the queue is full.
    bool Add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);
    bool Empty() const { return used_ == 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.drop(); }

private:
    std::vector<ParamValueQueue> queues_;  // all constructed up front
    std::size_t used_ = 0;
    HostRefCount refs_;
};

}  // namespace morvelt::testhost
