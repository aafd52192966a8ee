#pragma once
// The host side that a plug-in sees through the context of initialize() and
// through setComponentHandler().
//
// HostContext is the object passed to IPluginBase::initialize (and to
// IPluginFactory3::setHostContext). It answers IHostApplication itself and
// any further interface that a caller registers with Provide(), so a richer
// host (a channel-context host, a REAPER-like host with its own interface
// identifier) is made by registering objects instead of editing this class.
//
// ComponentHandler records what the edit controller tells its host:
// parameter edits, restart requests and the dirty flag. The plug-in calls it
// on the UI thread; the record is guarded so that a test may read it while a
// plug-in thread writes.

#include <mutex>
#include <string>
#include <vector>

#include "host_object.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

namespace morvelt::testhost {

class HostContext : public Steinberg::Vst::IHostApplication {
public:
    explicit HostContext(std::string name = "Quelmar Test Host");
    virtual ~HostContext() = default;
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    // The name getName() reports (truncated to 127 UTF-16 units).
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Name() const { return name_; }

    // Makes queryInterface(iid) on this context answer `object` (which stays
    // owned by the caller and must outlive every plug-in using this context).
    // A later registration of the same identifier replaces the earlier one;
    // null removes it.
    void Provide(const Steinberg::TUID iid, Steinberg::FUnknown* object);
    // Makes queryInterface(iid) answer kResultOk with a null object, as a
    // careless host might. Provide(iid, ...) replaces or removes it.
    void ProvideNull(const Steinberg::TUID iid);

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    // The host creates no objects for plug-ins (no IMessage/IAttributeList):
    // the plug-ins it drives are single-component and need none.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.drop(); }
    Steinberg::uint32 References() const { return refs_.value(); }

private:
    struct Extension {
        Steinberg::TUID iid;
        Steinberg::FUnknown* object;  // null: answer kResultOk with null
    };
    void Register(const Steinberg::TUID iid, Steinberg::FUnknown* object);
    std::string name_;
    std::vector<Extension> extensions_;
    HostRefCount refs_;
};

// One call the controller made on its component handler.
struct EditEvent {
    enum class Kind { Begin, Perform, End, Restart, Dirty, GroupStart, GroupFinish };
    Kind kind;
    Steinberg::Vst::ParamID id = 0;
    double value = 0;  // normalised value (Perform), flags (Restart), state (Dirty)
};

class ComponentHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2 {
public:
    ComponentHandler() = default;
    virtual ~ComponentHandler() = default;
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;

    std::vector<EditEvent> Events() const;
    void ClearEvents();
    bool Dirty() const;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.drop(); }

private:
    void Record(EditEvent event);

    mutable std::mutex mutex_;
    std::vector<EditEvent> events_;
    bool dirty_ = false;
    HostRefCount refs_;
};

}  // namespace morvelt::testhost
