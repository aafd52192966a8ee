/*
 * Collects the parameter points of one block and serves them by index to whoever reads the lists.
 * Add goes through the same addParameterData and addPoint that the interface offers, so both
 * routes obey one set of limits. The first used_ queues are live and the rest are spare: Clear
 * only zeroes used_, and old points stay in a spare queue until addParameterData takes it again
 * and resets it.
 */
#include "parameter_changes.h"

namespace morvelt::testhost {

using namespace Steinberg;

ParamValueQueue::ParamValueQueue(std::size_t capacity) { points_.reserve(capacity); }

void ParamValueQueue::Reset(Vst::ParamID id) {
    id_ = id;
    points_.clear();  // keeps the reserved storage
}

int32 PLUGIN_API ParamValueQueue::getPointCount() { return static_cast<int32>(points_.size()); }

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= points_.size()) return kResultFalse;
    sampleOffset = points_[static_cast<std::size_t>(index)].offset;
    value = points_[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
    // With points at 0 and 64, offset 32 stops at position 1 and goes between them, while offset
    // 64 replaces the value at position 1.
    std::size_t at = 0;
    while (at < points_.size() && points_[at].offset < sampleOffset) ++at;
    if (at < points_.size() && points_[at].offset == sampleOffset) {
        points_[at].value = value;
        index = static_cast<int32>(at);
        return kResultOk;
    }
    // Checked after the replacement, so a full queue still accepts a new value at an offset it
    // already holds.
    if (points_.size() == points_.capacity()) return kResultFalse;
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(at), Point{sampleOffset, value});
    index = static_cast<int32>(at);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (AnswerInterface<Vst::IParamValueQueue>(iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

ParameterChanges::ParameterChanges(std::size_t maxQueues, std::size_t pointsPerQueue) {
    // Without this, growth would copy queues, since the declared destructor rules out an implicit
    // move, and a copied vector need not keep its reserved capacity; addPoint would then refuse
    // points early.
    queues_.reserve(maxQueues);
    for (std::size_t i = 0; i < maxQueues; ++i) queues_.emplace_back(pointsPerQueue);
}

bool ParameterChanges::Add(Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value) {
    int32 index = 0;
    Vst::IParamValueQueue* queue = addParameterData(id, index);
    if (!queue) return false;
    int32 pointIndex = 0;
    return queue->addPoint(sampleOffset, value, pointIndex) == kResultOk;
}

int32 PLUGIN_API ParameterChanges::getParameterCount() { return static_cast<int32>(used_); }

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= used_) return nullptr;
    return &queues_[static_cast<std::size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
    for (std::size_t i = 0; i < used_; ++i) {
        if (queues_[i].getParameterId() == id) {
            index = static_cast<int32>(i);
            return &queues_[i];
        }
    }
    if (used_ == queues_.size()) return nullptr;
    queues_[used_].Reset(id);
    index = static_cast<int32>(used_);
    return &queues_[used_++];
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (AnswerInterface<Vst::IParameterChanges>(iid, this, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace morvelt::testhost
