/*
 * Renders the plug-in's real editor to a PNG without a host or a window. An instance is made
 * through the module's factory, given its parameter values, and its own layout function fills an
 * offscreen graphics object. Meter levels and a pointer position can then be fed in before a frame
 * is run and drawn. The plug-in holds a link to the editor while it's attached, so it has to be
 * detached before the graphics object goes away.
 */
#include "tools/editor-shot/plugin_shot.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "controls/control_tags.h"
#include "framework/editor_link.h"
#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/graphics.h"
#include "framework/meter_sender.h"
#include "framework/vst3/vst3_plugin.h"
#include "plugin/morvelt_defeedback.h"
#include "plugin/plugin_factory.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace morvelt::shot {

namespace {

using namespace Steinberg;
namespace Tag = controls::ControlTag;

// Decibels to linear amplitude: -12 dB gives about 0.251, 0 dB gives 1.
float Amplitude(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// One meter record as the plug-in's meter senders deliver it.
void SendMeter(fw::Graphics& ui, int tag, double peakDb, double averageDb) {
    // One channel takes two values, the peak first and then the average, both as linear
    // amplitudes. The size sent is that of a one-channel message, not of the whole structure.
    fw::PeakAvgMeterSender::Data data;
    data.ctrlTag = tag;
    data.nChans = 1;
    data.chanOffset = 0;
    data.vals[0] = Amplitude(peakDb);
    data.vals[1] = Amplitude(averageDb);
    ui.SendControlMessage(tag, fw::kMeterDataMessage, fw::PeakAvgMeterSender::MessageSize(1), &data);
}

// The instance, made as a host makes it, released as a host releases it.
class Instance {
public:
    // Both pointers stay null if any step fails, which the caller sees as a null `Plugin()`.
    Instance() {
        IPluginFactory* factory = QuelmarPluginFactory();
        if (factory == nullptr) return;
        TUID iid;
        std::memcpy(iid, Vst::IComponent::iid, sizeof iid);
        void* obj = nullptr;
        const tresult r = factory->createInstance(reinterpret_cast<const char*>(PluginClassId()),
                                                  reinterpret_cast<const char*>(iid), &obj);
        // Given back whether or not the creation worked, before the result is looked at.
        factory->release();
        if (r != kResultOk || obj == nullptr) return;
        component_ = static_cast<Vst::IComponent*>(obj);
        component_->initialize(nullptr);
        // The casts are unchecked: they rely on `PluginClassId()` naming the class whose component
        // is an `fw::Vst3Plugin` around a `MorveltDeFeedback`.
        plugin_ = &static_cast<MorveltDeFeedback&>(static_cast<fw::Vst3Plugin*>(component_)->Plugin());
    }
    // Termination comes before the release, which may destroy the component.
    ~Instance() {
        if (component_ == nullptr) return;
        component_->terminate();
        component_->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    MorveltDeFeedback* Plugin() const { return plugin_; }

private:
    Vst::IComponent* component_ = nullptr;
    MorveltDeFeedback* plugin_ = nullptr;
};

}  // namespace

bool RenderPluginEditor(const PluginShotOptions& o, const std::string& path, std::string* error, int* width,
                        int* height) {
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(o.drawScale > 0.f)) return fail("the draw scale must be above 0");
    // Declared outside the block that holds the graphics object, so the plug-in outlives the
    // editor that points to it.
    Instance instance;
    MorveltDeFeedback* plugin = instance.Plugin();
    if (plugin == nullptr) return fail("could not make a Quelmar instance");
    for (const auto& [index, plain] : o.params) {
        // An index for which the plug-in has no parameter is skipped without an error.
        if (fw::Param* p = plugin->GetParam(index)) p->Set(plain);
    }
    // Set after the list, so `bypassed` wins over an entry for the same parameter.
    if (fw::Param* p = plugin->GetParam(ToIndex(ParameterIndex::SoftBypass))) p->Set(o.bypassed ? 1.0 : 0.0);

    {
        // The editor as the framework opens it: laid out, attached, shown the
        // parameters' values.
        fw::Graphics ui(plugin, 542, 476, 60, o.drawScale);
        plugin->GetLayoutFunc()(ui);
        plugin->AttachEditor(&ui);
        ui.SendAllParameterValues();
        if (o.levels) {
            SendMeter(ui, Tag::InputMeter, -12.0, -19.0);
            SendMeter(ui, Tag::OutputMeter, -7.0, -11.5);
            const float inputLevel = -19.f;
            ui.SendControlMessage(Tag::InputMeter, controls::EditorMessage::InputLevel, sizeof inputLevel, &inputLevel);
            // Control values are normalised to each meter's scale: 6 of 24 and 4.5 of 18 both give
            // 0.25, while the ride is centred on 0.5 and comes to about 0.604.
            ui.SendControlValue(Tag::BleedReductionMeter, 6.0 / 24.0);
            ui.SendControlValue(Tag::NotchDepthMeter, 4.5 / 18.0);
            ui.SendControlValue(Tag::RideMeter, 2.5 / 24.0 + 0.5);
        }
        // A negative coordinate means no pointer. Design units become pixels here: 100 at a total
        // scale of 2 is 200.
        if (o.pointerX >= 0.f && o.pointerY >= 0.f) {
            ui.OnMouseMove(o.pointerX * ui.TotalScale(), o.pointerY * ui.TotalScale(), fw::MouseMod{});
        }
        ui.OnFrame();
        fw::CairoImage image(ui.WindowWidth(), ui.WindowHeight());
        if (!image.Ok()) {
            // The early return destroys `ui`, so the plug-in must let go of it first.
            plugin->DetachEditor();
            return fail("could not make an image of " + std::to_string(ui.WindowWidth()) + " x " +
                        std::to_string(ui.WindowHeight()));
        }
        cairo_t* cr = cairo_create(image.Surface());
        {
            fw::CairoCanvas canvas(cr, ui.Fonts(), ui.TotalScale());
            ui.Draw(canvas);
        }
        cairo_destroy(cr);
        // The drawing is finished, and writing the file needs only the image.
        plugin->DetachEditor();
        ui.Close();
        if (!image.WritePng(path)) return fail("could not write " + path);
        if (width) *width = image.Width();
        if (height) *height = image.Height();
    }
    return true;
}

}  // namespace morvelt::shot
