/*
 * Answers a plug-in's questions about its host and logs what its edit controller reports.
 * HostContext resolves an interface identifier first against itself, then against a list of
 * registered objects. ComponentHandler turns nearly every callback into an EditEvent and passes it
 * to Record, the one place that appends to the log; readers take the same mutex.
 */
#include "host_context.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace morvelt::testhost {

using namespace Steinberg;

HostContext::HostContext(std::string name) : name_(std::move(name)) {}

// Removing first keeps at most one entry per identifier. The pointer is stored without taking a
// reference.
void HostContext::Provide(const TUID iid, FUnknown* object) {
    auto same = [&](const Extension& e) { return FUnknownPrivate::iidEqual(e.iid, iid); };
    extensions_.erase(std::remove_if(extensions_.begin(), extensions_.end(), same), extensions_.end());
    if (object) Register(iid, object);
}

// Provide with null only removes the entry, so the null one is added through Register directly.
void HostContext::ProvideNull(const TUID iid) {
    Provide(iid, nullptr);
    Register(iid, nullptr);
}

void HostContext::Register(const TUID iid, FUnknown* object) {
    Extension e{};
    // A TUID is an array and cannot be assigned, so its bytes are copied.
    std::memcpy(e.iid, iid, sizeof(TUID));
    e.object = object;
    extensions_.push_back(e);
}

tresult PLUGIN_API HostContext::getName(Vst::String128 name) {
    if (!name) return kInvalidArgument;
    CopyToString128(name_, name);
    return kResultOk;
}

// The result pointer is cleared as well, so a plug-in that tests only the pointer also sees the
// refusal.
tresult PLUGIN_API HostContext::createInstance(TUID, TUID, void** obj) {
    if (obj) *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // The context's own interfaces come first, so an object registered under IHostApplication's
    // identifier is not reached.
    if (AnswerInterface<Vst::IHostApplication>(iid, this, obj)) return kResultOk;
    for (const Extension& e : extensions_) {
        if (FUnknownPrivate::iidEqual(e.iid, iid)) {
            // The caller receives a reference of its own to release. An entry with a null object
            // skips this and still reports success.
            if (e.object) e.object->addRef();
            *obj = e.object;
            return kResultOk;
        }
    }
    *obj = nullptr;
    return kNoInterface;
}

// Returns a copy made under the lock, so the caller can walk it while new events arrive.
std::vector<EditEvent> ComponentHandler::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// The dirty flag survives clearing; only a later setDirty changes it.
void ComponentHandler::ClearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

bool ComponentHandler::Dirty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dirty_;
}

// The flag and its event change under one lock, so a reader cannot see the log half updated.
void ComponentHandler::Record(EditEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (event.kind == EditEvent::Kind::Dirty) dirty_ = event.value != 0;
    events_.push_back(event);
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id) {
    Record({EditEvent::Kind::Begin, id, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
    Record({EditEvent::Kind::Perform, id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id) {
    Record({EditEvent::Kind::End, id, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    // A double holds every int32 exactly, so the flags can be cast back without loss.
    Record({EditEvent::Kind::Restart, 0, static_cast<double>(flags)});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state) {
    Record({EditEvent::Kind::Dirty, 0, state ? 1.0 : 0.0});
    return kResultOk;
}

// Refused and, unlike the other callbacks, not recorded.
tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString) { return kResultFalse; }

tresult PLUGIN_API ComponentHandler::startGroupEdit() {
    Record({EditEvent::Kind::GroupStart, 0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit() {
    Record({EditEvent::Kind::GroupFinish, 0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // Both base interfaces derive from FUnknown, so a cast must name one. FUnknown is answered
    // through IComponentHandler each time, which keeps the object's identity pointer the same.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
        addRef();
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler2::iid)) {
        addRef();
        *obj = static_cast<Vst::IComponentHandler2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace morvelt::testhost
