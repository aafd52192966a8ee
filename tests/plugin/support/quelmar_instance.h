#pragma once

// A Quelmar instance made the way a host makes one: through the module's
// factory. Gives access to its VST3 interfaces and, for inspection, to the
// plug-in object behind them.

#include "framework/vst3/vst3_plugin.h"
#include "plugin/morvelt_defeedback.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace morvelt::testing {

class QuelmarInstance {
public:
    QuelmarInstance();
    ~QuelmarInstance();
    QuelmarInstance(const QuelmarInstance&) = delete;
    QuelmarInstance& operator=(const QuelmarInstance&) = delete;

    // setBusArrangements (mono or stereo), then setupProcessing and
    // setProcessing(true). Returns setupProcessing's result.
    Steinberg::tresult Setup(Steinberg::int32 sampleSize, Steinberg::int32 maxBlock, double sampleRate = 48000.0,
                             int channels = 2);

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    fw::Vst3Plugin* wrapper = nullptr;
    MorveltDeFeedback* plugin = nullptr;
};

}  // namespace morvelt::testing
