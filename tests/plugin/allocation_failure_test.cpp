// Allocation failures during instance creation and set-up, injected through
// a replaced global operator new: the n-th allocation after arming throws
// std::bad_alloc.
#include <cstdlib>
#include <limits>
#include <vector>
#include <new>

#include <gtest/gtest.h>

#include "plugin/plugin_factory.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "support/quelmar_instance.h"

namespace {
long gFailAt = -1;  // allocations left before the failing one; -1: never
}

// The replacements pair malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (gFailAt >= 0 && gFailAt-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace morvelt {
namespace {

using namespace Steinberg;

TEST(AllocationFailure, CreatingAnInstanceNeverThrowsIntoTheHost) {
    IPluginFactory* f = QuelmarPluginFactory();
    const char* cid = reinterpret_cast<const char*>(PluginClassId());
    const char* iid = reinterpret_cast<const char*>(&Vst::IComponent::iid.toTUID()[0]);
    int failures = 0;
    for (long n = 0; n < 10000; ++n) {
        void* obj = reinterpret_cast<void*>(1);
        gFailAt = n;
        const tresult r = f->createInstance(cid, iid, &obj);
        const bool injected = gFailAt < 0;
        gFailAt = -1;
        if (!injected) {  // n exceeded the allocations creation makes: done
            ASSERT_EQ(r, kResultOk);
            static_cast<FUnknown*>(obj)->release();
            break;
        }
        EXPECT_EQ(r, kOutOfMemory) << "failing allocation " << n;
        EXPECT_EQ(obj, nullptr);
        ++failures;
    }
    EXPECT_GT(failures, 10);  // construction allocates (parameters, names): each point was tried
    f->release();
}

TEST(AllocationFailure, AFailedDryBufferLeavesNoCaptureAndTheGuardWritesZeros) {
    testing::QuelmarInstance q;
    MorveltDeFeedback& p = *q.plugin;
    p.GetParam(ToIndex(ParameterIndex::SoftBypass))->Set(1.0);  // start fully bypassed
    p.SetProcessingSetup(48000.0, 256);
    gFailAt = 0;  // the dry buffer is the only allocation of the set-up
    p.PrepareProcessing();
    gFailAt = -1;
    EXPECT_TRUE(p.dspFailed);
    EXPECT_EQ(p.dryFallback.capacity, 0);
    EXPECT_EQ(p.dryFallback.maxChannels, 0);

    // A NaN in the input reaches the guard through the bypassed copy; with
    // nothing captured it writes zeros, and never into the missing buffer.
    std::vector<double> l(64, 0.25), r(64, 0.25), ol(64, 9.0), orr(64, 9.0);
    l[3] = std::numeric_limits<double>::quiet_NaN();
    double* in[2] = {l.data(), r.data()};
    double* out[2] = {ol.data(), orr.data()};
    p.ProcessAudioBlock(in, out, 64);
    EXPECT_TRUE(p.fullyBypassed);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(ol[i], 0.0);
        ASSERT_EQ(orr[i], 0.0);
    }

    // The next set-up tries again and succeeds.
    p.PrepareProcessing();
    EXPECT_FALSE(p.dspFailed);
    EXPECT_EQ(p.dryFallback.capacity, 256);
    EXPECT_EQ(p.dryFallback.buffer.size(), 512u);
}

}  // namespace
}  // namespace morvelt
