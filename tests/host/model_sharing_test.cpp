// The de-bleed model is read once per loaded module: instances share it,
// the module keeps it between instances, and unloading the module frees it.
// Measured on the heap (mallinfo2), in a process of its own that loads the
// module itself; under AddressSanitizer, whose allocator mallinfo2 does not
// see, the leak check at exit stands in.
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host_fixture.h"

namespace morvelt::hosttest {
namespace {

constexpr double kModelBytes = 2.65e6;  // the embedded set and its panel copy for the kernels

double HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

TEST(ModuleBandGainModel, IsSharedKeptAndFreedWhenTheModuleIsUnloaded) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "mallinfo2 does not see the sanitizer's allocator";
#endif
    const char* path = std::getenv("QUELMAR_MODULE");
    ASSERT_TRUE(path != nullptr && *path != '\0');
    testhost::HostContext context;
    const double beforeLoad = HeapInUse();
    double loaded = 0, two = 0, released = 0;
    {
        testhost::PluginModule module(path);
        ASSERT_TRUE(module.Loaded()) << module.Error();
        const auto classes = module.Classes();
        const testhost::ClassInfo* cls = module.FindClass(classes, "Audio Module Class");
        ASSERT_NE(cls, nullptr);
        loaded = HeapInUse();
        {
            auto a = testhost::PluginInstance::Create(module, *cls, context, nullptr);
            auto b = testhost::PluginInstance::Create(module, *cls, context, nullptr);
            ASSERT_TRUE(a && b);
            two = HeapInUse();
        }
        released = HeapInUse();
    }
    const double unloaded = HeapInUse();
    // Two instances hold one set between them, not one each.
    EXPECT_GT(two - loaded, kModelBytes);
    EXPECT_LT(two - loaded, 2 * kModelBytes);
    // The module keeps it while loaded, and gives it back when unloaded.
    EXPECT_GT(released - loaded, 0.9 * kModelBytes);
    EXPECT_LT(unloaded - beforeLoad, 0.5 * kModelBytes);
}

}  // namespace
}  // namespace morvelt::hosttest
