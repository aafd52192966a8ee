// States are outside input: a project file or a preset can hold anything.
// Seeded random and mutated chunks through LoadState and through the VST3
// setState path: never a crash, never a non-finite or out-of-range value,
// never an editor size outside its limits, a failed load changes nothing but
// the accent colour, and what was loaded saves and loads back to the same
// bytes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/editor_size.h"
#include "plugin/morvelt_defeedback.h"
#include "plugin/state_chunk.h"
#include "support/quelmar_instance.h"
#include "support/state_chunk_builder.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

using testing::ChunkBuilder;

// The LoadState loop runs all of these and the slower setState loop a tenth, 30000.
constexpr int kIterations = 300000;

// Makes the chunks for both loops. Every draw comes from the one generator, so a seed and an
// iteration number lead to the same chunk again in the same build, but only by running from the
// start: one more or one fewer draw anywhere changes all chunks after it.
class ChunkSource {
public:
    explicit ChunkSource(std::uint64_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be above 0, since the remainder by zero is undefined.
    int Below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    bool OneIn(int n) { return Below(n) == 0; }

    double Value() {
        static const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::max(),
                                         -std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::denorm_min(),
                                         -0.0, 0.0, 1.0, 90.0, 999.0, 1000.0, 9000.0, 20000.0, -24.0, 5.0};
        // A quarter of the values come from the table, a quarter are random bit patterns, and the
        // remaining half are spread over -30000 to 30000.
        switch (Below(4)) {
            case 0: return special[Below(static_cast<int>(std::size(special)))];
            case 1: {
                std::uint64_t bits = rng_();
                double v;
                // Copies the bits, as reading an integer through a double pointer would be
                // undefined. Any pattern can come out, including NaNs and denormals.
                std::memcpy(&v, &bits, sizeof v);
                return v;
            }
            default: return std::uniform_real_distribution<double>(-30000.0, 30000.0)(rng_);
        }
    }

    std::int32_t Word() {
        static const std::int32_t special[] = {0, 1, 2, 5, 6, -1, 357, 406, 476, 542, 1084, 952,
                                               std::numeric_limits<std::int32_t>::max(),
                                               std::numeric_limits<std::int32_t>::min(), StateChunkMagic,
                                               StateChunk::kLegacyColourTag};
        // Random 32-bit words would almost never hit a limit or a tag, so half of the words come
        // from the table.
        if (OneIn(2)) return special[Below(static_cast<int>(std::size(special)))];
        return static_cast<std::int32_t>(rng_());
    }

    // A chunk of one of several kinds, then mutated.
    fw::ByteChunk Next() {
        ChunkBuilder b;
        switch (Below(5)) {
            case 0: {  // raw bytes
                // A full chunk with the bypass word is 220 bytes, so the usual range up to 259
                // covers shorter and longer input; one in eight may reach 2047.
                const int n = OneIn(8) ? Below(2048) : Below(260);
                for (int i = 0; i < n; ++i) {
                    const std::uint8_t byte = static_cast<std::uint8_t>(rng_());
                    b.chunk.PutBytes(&byte, 1);
                }
                break;
            }
            case 1:
            case 2: {  // a headed chunk of any version
                const std::int32_t version = OneIn(6) ? Word() : 1 + Below(5);
                const std::int32_t colour = OneIn(3) ? Word() : Below(6);
                // Gives 406 to 2405, which goes well past the 1084 limit, so sizes that are kept
                // and sizes that are cut both occur.
                std::int32_t w = OneIn(3) ? Word() : 406 + Below(2000);
                // Dividing by the aspect keeps most heights in proportion, for example 542 gives
                // 476. With an unrelated height the load would nearly always stop at the aspect
                // check and the limits would hardly be reached.
                std::int32_t h = OneIn(3) ? Word() : static_cast<std::int32_t>(std::lround(w / 1.1386554));
                b.Header(version, colour, w, h, OneIn(2) ? Below(2) : Word());
                // Gives 0 to 26 values: short blocks, the full 24, and up to two too many.
                const int n = Below(27);
                for (int i = 0; i < n; ++i) b.Double(OneIn(3) ? Value() : ValidValue(i));
                break;
            }
            case 3: {  // legacy: values and colour records
                const int n = Below(27);
                for (int i = 0; i < n; ++i) b.Double(OneIn(3) ? Value() : ValidValue(i));
                // Up to two records, with version 1, the one the reader accepts, in at least three
                // of four.
                for (int r = Below(3); r > 0; --r) b.LegacyColour(OneIn(3) ? Word() : Below(6), OneIn(4) ? Word() : 1);
                break;
            }
            default: {  // the magic, then words
                b.Int(StateChunkMagic);
                for (int i = Below(60); i > 0; --i) b.Int(Word());
                break;
            }
        }
        // Added before the mutation, so the word can be damaged or cut off as well.
        if (OneIn(2)) b.Int(Below(2));  // the host's bypass word
        Mutate(b.chunk);
        return b.chunk;
    }

private:
    double ValidValue(int i) {
        static const std::vector<double> values = testing::DistinctValues();
        // The remainder gives the one or two surplus values a place in the table of 24.
        return values[static_cast<std::size_t>(i % 24)];
    }

    void Mutate(fw::ByteChunk& c) {
        const int edits = Below(4);
        // The size is tested before every edit because a resize can leave the chunk empty, and
        // Below(0) must not be called. A quarter of the chunks get no edit at all.
        for (int e = 0; e < edits && c.Size() > 0; ++e) {
            switch (Below(4)) {
                case 0: c.Data()[Below(c.Size())] ^= static_cast<std::uint8_t>(1u << Below(8)); break;
                case 1: c.Data()[Below(c.Size())] = static_cast<std::uint8_t>(rng_()); break;
                case 2: c.Resize(Below(c.Size() + 1)); break;
                default: {
                    const std::int32_t w = Word();
                    const int at = Below(c.Size());
                    // Writes the word in the chunk's byte order at any offset, aligned or not, and
                    // stops at the end instead of growing the chunk.
                    for (int k = 0; k < 4 && at + k < c.Size(); ++k) c.Data()[at + k] = static_cast<std::uint8_t>(w >> (8 * k));
                    break;
                }
            }
        }
    }

    std::mt19937_64 rng_;
};

// States the loader's rule a second time, independently of it: the magic is there, but the version
// or colour word is missing or the version is not 1 to 5. A chunk too short for the magic, or with
// another first word, is a legacy state and not an unusable header. A new chunk version has to be
// added here too.
bool StartsWithUnusableHeader(const fw::ByteChunk& c) {
    std::int32_t magic = 0, version = 0, colour = 0;
    if (c.GetInt32(magic, 0) < 0 || magic != StateChunkMagic) return false;
    return c.GetInt32(version, 4) < 0 || version < 1 || version > 5 || c.GetInt32(colour, 8) < 0;
}

::testing::AssertionResult Sane(const MorveltDeFeedback& p) {
    if (!testing::AllValuesInRange(p)) return ::testing::AssertionFailure() << "a parameter is out of range";
    const int colour = p.accentColourIndex.load();
    if (colour < 0 || colour > 5) return ::testing::AssertionFailure() << "accent colour " << colour;
    const int mode = p.leftChannelOnly.load();
    if (mode != 0 && mode != 1) return ::testing::AssertionFailure() << "input mode " << mode;
    // The largest screen scale the loop uses is 3.
    const int w = p.EditorWidth(), h = p.EditorHeight();
    // The aspect needs some room because both sides are whole pixels: the smallest size, 406 x
    // 357, is about 0.0014 away from 542 / 476.
    if (w < EditorSizeLimits::kMinWidth || h < EditorSizeLimits::kMinHeight || w > 3 * 1084 || h > 3 * 952 ||
        std::fabs(static_cast<double>(w) / h - 542.0 / 476.0) > 3e-3) {
        return ::testing::AssertionFailure() << "editor size " << w << " x " << h;
    }
    return ::testing::AssertionSuccess();
}

TEST(StateFuzz, RandomAndMutatedChunksThroughLoadState) {
    ChunkSource source(0x5175656C6D6172ull);
    // One instance takes all the chunks, so each load meets whatever the loads before it left
    // behind, and not only defaults.
    auto plugin = std::make_unique<MorveltDeFeedback>(fw::InstanceInfo{});
    testing::FakeEditorLink editor;
    const float scales[] = {1.0f, 1.5f, 2.0f, 3.0f, 0.5f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        const fw::ByteChunk chunk = source.Next();
        const bool editorOpen = source.OneIn(8);
        plugin->screenScale = scales[source.Below(static_cast<int>(std::size(scales)))];
        plugin->applyingFactoryPreset = source.OneIn(10);
        editor.drawScale = 0.75f + 0.25f * static_cast<float>(source.Below(6));
        if (editorOpen) plugin->AttachEditor(&editor);

        // Taken after the scale, the flag and the editor are set up, so a difference afterwards
        // comes from the load alone.
        const std::vector<double> before = testing::Values(*plugin);
        const int modeBefore = plugin->leftChannelOnly.load();
        const int widthBefore = plugin->EditorWidth();
        const int pos = plugin->LoadState(chunk, 0);

        ASSERT_GE(pos, 0) << "iteration " << iteration;
        ASSERT_LE(pos, std::max(0, chunk.Size())) << "iteration " << iteration;
        ASSERT_TRUE(Sane(*plugin)) << "iteration " << iteration;
        // Holds for factory presets too: the flag set above does not protect the colour from this
        // reset.
        if (StartsWithUnusableHeader(chunk)) {
            ASSERT_EQ(testing::Values(*plugin), before) << "iteration " << iteration;
            ASSERT_EQ(plugin->leftChannelOnly.load(), modeBefore) << "iteration " << iteration;
            ASSERT_EQ(plugin->EditorWidth(), widthBefore) << "iteration " << iteration;
            ASSERT_EQ(plugin->accentColourIndex.load(), 0) << "iteration " << iteration;
        }
        // Both must be undone before the check below. With the flag up the load would skip Input,
        // colour and size, and with an editor attached the saved size would come from its draw
        // scale.
        plugin->applyingFactoryPreset = false;
        plugin->DetachEditor();

        // Save -> load -> save gives the same bytes, for a size the window
        // can have at the screen scale the instance starts with. (A size the
        // constraint corrects is only settled by a second pass of it.)
        if (iteration % 4 == 0) {
            plugin->screenScale = 1.0f;
            for (int pass = 0; pass < 2; ++pass) {
                int w = plugin->EditorWidth(), h = plugin->EditorHeight();
                plugin->ConstrainWindowSize(w, h);
                plugin->SetEditorSize(w, h);
            }
            fw::ByteChunk first, second;
            plugin->SaveState(first);
            // Loaded back into the same instance. The full length as a result shows that the
            // plug-in accepts its own chunk to the last byte, whatever was loaded before.
            ASSERT_EQ(plugin->LoadState(first, 0), StateChunk::kBytes) << "iteration " << iteration;
            plugin->SaveState(second);
            ASSERT_EQ(testing::Bytes(second), testing::Bytes(first)) << "iteration " << iteration;
        }
    }
}

TEST(StateFuzz, RandomAndMutatedStreamsThroughSetState) {
    ChunkSource source(20240611);
    testing::QuelmarInstance q;
    for (int iteration = 0; iteration < kIterations / 10; ++iteration) {
        const fw::ByteChunk chunk = source.Next();
        testing::FakeStream stream;
        stream.bytes = testing::Bytes(chunk);
        // A limit of 1 to 300 bytes per read makes many streams arrive in pieces, so setState has
        // to go on reading after a short read.
        stream.maxReadPerCall = 1 + source.Below(300);
        const Steinberg::tresult r = q.component->setState(&stream);
        // Both results are right for random input; a chunk that ends without a bypass word is
        // applied and still reported as kResultFalse.
        ASSERT_TRUE(r == Steinberg::kResultOk || r == Steinberg::kResultFalse) << "iteration " << iteration;
        ASSERT_TRUE(Sane(*q.plugin)) << "iteration " << iteration;
        // The 24 parameters, and bypass as the 25th. This looks at the controller's side, which
        // Sane does not see.
        for (int i = 0; i <= 24; ++i) {
            const Steinberg::Vst::ParamID id = i < 24 ? static_cast<Steinberg::Vst::ParamID>(i)
                                                      : fw::Vst3Plugin::kBypassParamId;
            const double n = q.controller->getParamNormalized(id);
            // Written as a positive range test so that NaN fails it too.
            ASSERT_TRUE(n >= 0.0 && n <= 1.0) << "iteration " << iteration << ", param " << id << " at " << n;
        }
    }
    testing::FakeStream saved;
    EXPECT_EQ(q.component->getState(&saved), Steinberg::kResultOk);
    // After all the damaged input the instance must still write a state of the full, fixed length:
    // 216 bytes and the bypass word.
    EXPECT_EQ(saved.bytes.size(), static_cast<std::size_t>(StateChunk::kBytes + 4));
}

}  // namespace
}  // namespace morvelt
