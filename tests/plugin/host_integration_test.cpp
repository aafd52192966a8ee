// Host integration on an instance made by the module's factory: REAPER's
// interface found on the host context (with the test host's REAPER stand-in),
// the VST3 channel context, the accent colour that follows the host track,
// and the dirty mark.

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "channel_context.h"
#include "host_context.h"
#include "plugin/accent_colour.h"
#include "plugin/morvelt_defeedback.h"
#include "reaper_stand_in.h"
#include "support/quelmar_instance.h"
#include "support/vst3_fakes.h"

namespace morvelt {
namespace {

using namespace Steinberg;
using testhost::ReaperTrack;

// Converting NaN to an integer is undefined in C++, so code that reads a track value as a number
// has to catch it first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What "DAW color" falls back to, and row 0.
const fw::Color kRowFive{255, 21, 232, 121};

// I_CUSTOMCOLOR of a track with and without a colour of the user's.
double Custom(int r, int g, int b) { return testhost::NativeColour(r, g, b) | testhost::kReaperCustomColourBit; }
// Without the custom bit the value counts as no colour at all, even when its red, green and blue
// are not zero.
double Uncoloured(int r, int g, int b) { return testhost::NativeColour(r, g, b); }

// Members are destroyed in reverse order, so q goes first and the plug-in can still release its
// references to `context` and `reaper`. Keep q declared last.
class HostIntegration : public ::testing::Test {
protected:
    void SetUp() override { testhost::ResetReaperTrack(); }

    // A fresh instance, initialised with the context offering the REAPER
    // stand-in or not.
    MorveltDeFeedback& Start(bool reaperHost) {
        // Passing null takes back what an earlier Start on the same context provided, which
        // matters to tests that start several instances in a loop.
        context.Provide(testhost::kReaperHostInterfaceIid, reaperHost ? &reaper : nullptr);
        return Initialise();
    }
    // A fresh instance, initialised with the context as it is, in place of
    // the null context it was made with.
    MorveltDeFeedback& Initialise() {
        // The assignment destroys the previous instance, so a plug-in reference returned by an
        // earlier Start or Initialise is no longer valid after this.
        q = std::make_unique<testing::QuelmarInstance>();
        // The component comes already initialised; it has to be terminated before it can be
        // initialised with the real context.
        q->component->terminate();
        EXPECT_EQ(q->component->initialize(&context), kResultOk);
        return *q->plugin;
    }

    // Sends a message holding only the colour, so a name or index received earlier stays in place.
    // The ASSERT leaves just this helper, not the calling test.
    void SendChannelColour(std::uint32_t argb) {
        testhost::AttributeList list;
        testhost::FillChannelContext(list, {std::nullopt, std::nullopt, argb});
        ASSERT_EQ(testhost::SendChannelContext(q->controller, list), kResultOk);
    }

    testhost::HostContext context;
    testhost::ReaperHostStandIn reaper;
    std::unique_ptr<testing::QuelmarInstance> q;
};

// One accent colour request and its result. An empty `channel` means that no channel message is
// sent at all, which is not the same as sending colour 0.
struct ColourCase {
    const char* what;
    int index;
    bool reaperHost;
    double reaperColour;                 // I_CUSTOMCOLOR
    std::optional<std::uint32_t> channel;  // VST3 channel colour
    fw::Color expect;
};

TEST_F(HostIntegration, AccentColourResolution) {
    // The channel colour is read as alpha, red, green, blue: 0xFF336699 gives 51, 102, 153.
    // 0x80320000 is red 50 with half alpha and ends as 221, 0, 0, just like REAPER's red 50, so
    // both sources pass through the same adjustment. White is toned down to 200, pure blue stays
    // as it is, and black or a colour with zero alpha counts as none.
    const ColourCase cases[] = {
        {"REAPER white", 5, true, Custom(255, 255, 255), std::nullopt, {255, 200, 200, 200}},
        {"REAPER dark red", 5, true, Custom(50, 0, 0), std::nullopt, {255, 221, 0, 0}},
        {"REAPER pure blue", 5, true, Custom(0, 0, 255), std::nullopt, {255, 0, 0, 255}},
        {"REAPER black", 5, true, Custom(0, 0, 0), std::nullopt, kRowFive},
        {"REAPER, no custom colour, no channel colour", 5, true, Uncoloured(50, 0, 0), std::nullopt,
         kRowFive},
        {"REAPER, no custom colour: the channel colour", 5, true, Uncoloured(50, 0, 0), 0xFF336699u,
         {255, 51, 102, 153}},
        {"REAPER colour not a number: the channel colour", 5, true, kNaN, 0xFF336699u, {255, 51, 102, 153}},
        {"REAPER colour beyond int32: the channel colour", 5, true, 1e12, 0xFF336699u, {255, 51, 102, 153}},
        {"REAPER colour below int32", 5, true, -3e9, std::nullopt, kRowFive},
        {"channel colour", 5, false, 0, 0xFF336699u, {255, 51, 102, 153}},
        {"channel colour without alpha", 5, false, 0, 0x00336699u, kRowFive},
        {"channel colour 0", 5, false, 0, 0u, kRowFive},
        {"dark channel colour", 5, false, 0, 0x80320000u, {255, 221, 0, 0}},
        {"orange whatever the track", 2, true, Custom(255, 255, 255), 0xFF336699u, {255, 255, 122, 0}},
        {"blue", 3, false, 0, std::nullopt, {255, 0, 184, 255}},
        {"index 9 reads as green", 9, true, Custom(255, 255, 255), std::nullopt, {255, 21, 232, 121}},
        {"negative index reads as green", -4, false, 0, std::nullopt, {255, 21, 232, 121}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        testhost::ResetReaperTrack();
        ReaperTrack().customColour = c.reaperColour;
        // A new instance for each case, so that a channel colour sent for one row cannot decide
        // the next.
        MorveltDeFeedback& p = Start(c.reaperHost);
        if (c.channel) SendChannelColour(*c.channel);
        p.accentColourIndex = c.index;
        EXPECT_EQ(p.AccentColour(255), c.expect);
        // The argument sets only the alpha; red, green and blue must be the same at 40 as at 255.
        EXPECT_EQ(p.AccentColour(40), c.expect.WithAlpha(40));
        EXPECT_EQ(ReaperTrack().misuses, 0);
    }
}

TEST_F(HostIntegration, ReaperGetsTheLow24BitsAndIsAskedAgainEveryTime) {
    MorveltDeFeedback& p = Start(true);
    p.accentColourIndex = 5;
    // Bits above the custom bit are not part of the colour.
    ReaperTrack().customColour = static_cast<double>(testhost::NativeColour(50, 0, 0) | 0x3000000);
    EXPECT_EQ(p.AccentColour(255), (fw::Color{255, 221, 0, 0}));
    ASSERT_EQ(ReaperTrack().nativesSplit.size(), 1u);
    // The value had the custom bit and the next one set; both must be masked off before it goes to
    // ColorFromNative.
    EXPECT_EQ(ReaperTrack().nativesSplit[0], testhost::NativeColour(50, 0, 0));
    // One colour request reads one track value; a second read within the same call would show up
    // as another key.
    EXPECT_EQ(ReaperTrack().valueKeys, std::vector<std::string>{"I_CUSTOMCOLOR"});
    EXPECT_EQ(ReaperTrack().parentKinds, std::vector<Steinberg::uint32>{1});

    // Recoloured between two calls: the new colour.
    ReaperTrack().customColour = Custom(0, 0, 255);
    EXPECT_EQ(p.AccentColour(255), (fw::Color{255, 0, 0, 255}));
    // The custom bit cleared, then no track at all: the table's colour.
    ReaperTrack().customColour = testhost::NativeColour(0, 0, 255);
    EXPECT_EQ(p.AccentColour(255), kRowFive);
    ReaperTrack().customColour = Custom(0, 0, 255);
    ReaperTrack().track = nullptr;
    EXPECT_EQ(p.AccentColour(255), kRowFive);
    // All four calls above asked for the track, but only the first two reached ColorFromNative:
    // the third stopped at the missing custom bit and the fourth at the missing track.
    EXPECT_EQ(ReaperTrack().parentKinds.size(), 4u);
    EXPECT_EQ(ReaperTrack().colourCalls, 2);

    // Other rows never ask.
    const int calls = ReaperTrack().TotalCalls();
    p.accentColourIndex = 1;
    p.AccentColour(255);
    EXPECT_EQ(ReaperTrack().TotalCalls(), calls);
}

TEST_F(HostIntegration, MissingReaperFunctionsFallBackToTheChannelColour) {
    // Pass 0 withholds GetMediaTrackInfo_Value and pass 1 ColorFromNative. The flags are set
    // before Start because the functions are looked up during initialise.
    for (int missing = 0; missing < 2; ++missing) {
        SCOPED_TRACE(missing);
        testhost::ResetReaperTrack();
        ReaperTrack().customColour = Custom(255, 255, 255);
        (missing == 0 ? ReaperTrack().offerGetValue : ReaperTrack().offerColorFromNative) = false;
        MorveltDeFeedback& p = Start(true);
        SendChannelColour(0xFF336699u);
        // accentColourIndex is not set here, so the test also relies on a fresh instance starting
        // on the row that follows the track.
        EXPECT_EQ(p.AccentColour(255), (fw::Color{255, 51, 102, 153}));
        // One function without the other is of no use: a raw value cannot be split, and without a
        // value there is nothing to split.
        EXPECT_EQ(ReaperTrack().colourCalls, 0);
    }
}

TEST_F(HostIntegration, InitialiseLooksUpTheThreeFunctionsInOrder) {
    MorveltDeFeedback& p = Start(true);
    EXPECT_EQ(ReaperTrack().lookups, (std::vector<std::string>{"GetSetMediaTrackInfo_String",
                                                               "GetMediaTrackInfo_Value", "ColorFromNative"}));
    EXPECT_TRUE(p.reaperHost.Present());
    EXPECT_NE(p.reaperHost.GetSetTrackString(), nullptr);
    EXPECT_NE(p.reaperHost.GetTrackValue(), nullptr);
    EXPECT_NE(p.reaperHost.ColorFromNative(), nullptr);
    // Nothing else is asked until something needs the track.
    EXPECT_EQ(ReaperTrack().TotalCalls(), 3);
}

TEST_F(HostIntegration, OtherHostsAreNeverTreatedAsReaper) {
    // No REAPER interface, and a host that answers the query with nothing.
    for (bool answerNull : {false, true}) {
        SCOPED_TRACE(answerNull);
        testhost::ResetReaperTrack();
        if (answerNull) {
            context.ProvideNull(testhost::kReaperHostInterfaceIid);
        } else {
            // This has to be set on each pass, as the context is shared by the whole test and
            // keeps its last answer.
            context.Provide(testhost::kReaperHostInterfaceIid, nullptr);
        }
        MorveltDeFeedback& p = Initialise();
        EXPECT_FALSE(p.reaperHost.Present());
        p.accentColourIndex = 5;
        EXPECT_EQ(p.AccentColour(255), kRowFive);
        char name[ReaperHost::kTrackNameBytes];
        // Track() may be called without REAPER, and TrackName must cope with whatever it then
        // returns.
        EXPECT_FALSE(p.reaperHost.TrackName(p.reaperHost.Track(), name));
        EXPECT_EQ(ReaperTrack().TotalCalls(), 0);
        EXPECT_EQ(reaper.References(), 1u);
    }
}

TEST_F(HostIntegration, TheReaperReferenceIsReleasedAndNeverLeaked) {
    Start(true);
    EXPECT_EQ(reaper.References(), 2u);
    // A second initialise through the controller interface: no new query.
    EXPECT_EQ(q->controller->initialize(&context), kResultOk);
    // Still the three lookups of the first initialise. Asking again here would take a second
    // reference that a single terminate might not give back.
    EXPECT_EQ(ReaperTrack().lookups.size(), 3u);
    EXPECT_EQ(reaper.References(), 2u);
    // terminate lets go; the instance no longer uses REAPER.
    q->component->terminate();
    EXPECT_EQ(reaper.References(), 1u);
    EXPECT_FALSE(q->plugin->reaperHost.Present());
    // Initialised again after terminate: found again, held once.
    EXPECT_EQ(q->component->initialize(&context), kResultOk);
    // Three lookups for each real initialise, and there have been two.
    EXPECT_EQ(ReaperTrack().lookups.size(), 6u);
    EXPECT_EQ(reaper.References(), 2u);
    // Released by a host that never terminates.
    q->component->release();
    // The component is gone after its last release, so the pointer is cleared to keep q from using
    // it again.
    q->component = nullptr;
    EXPECT_EQ(reaper.References(), 1u);
    EXPECT_EQ(context.References(), 1u);
    // The references taken and given back over the whole life of the instance must balance, not
    // only the final count.
    EXPECT_EQ(reaper.AddRefCalls(), reaper.ReleaseCalls());
}

TEST_F(HostIntegration, AttachToHostReturnsTheFrameworksResultWithAndWithoutReaper) {
    // Returns a chosen result from InitializeFramework and counts the calls; its other callbacks
    // do nothing. This lets the test run the plug-in without the VST3 wrapper.
    struct CountingHost final : fw::HostCallbacks {
        tresult result = kResultOk;
        int initialisations = 0;
        void BeginEdit(int) override {}
        void PerformEdit(int, double) override {}
        void EndEdit(int) override {}
        void MarkDirty() override {}
        FUnknown* ComponentHandler() const override { return nullptr; }
        tresult InitializeFramework(FUnknown*) override {
            ++initialisations;
            return result;
        }
    };
    context.Provide(testhost::kReaperHostInterfaceIid, &reaper);
    testhost::HostContext plain;
    for (tresult result : {kResultOk, kInternalError, kNotInitialized, kResultFalse}) {
        // The casts give the list one element type, as the two contexts and the null pointer have
        // none in common. With four results this makes twelve combinations.
        for (FUnknown* ctx : {static_cast<FUnknown*>(&context), static_cast<FUnknown*>(&plain),
                              static_cast<FUnknown*>(nullptr)}) {
            SCOPED_TRACE(::testing::Message() << "result " << result << (ctx == &context ? " in REAPER" : ""));
            MorveltDeFeedback p{fw::InstanceInfo{}};
            CountingHost host;
            host.result = result;
            p.AttachHost(&host);
            EXPECT_EQ(p.AttachToHost(ctx), result);
            EXPECT_EQ(host.initialisations, 1);
            // Finding REAPER depends on the context alone: it is present even when the framework
            // reports an error. AttachToHost must still pass that error on unchanged and call the
            // framework only once.
            EXPECT_EQ(p.reaperHost.Present(), ctx == &context);
            // Detaching is needed even after a failed attach, because the REAPER reference may
            // already be held; the count after the loops would show one left behind.
            p.DetachFromHost();
            // `host` is declared after `p` and so destroyed before it; clearing the pointer keeps
            // `p` from holding a dead host.
            p.AttachHost(nullptr);
        }
    }
    EXPECT_EQ(reaper.References(), 1u);
}

TEST_F(HostIntegration, TrackNameAndNumber) {
    MorveltDeFeedback& p = Start(true);
    const ReaperHost& r = p.reaperHost;
    char name[ReaperHost::kTrackNameBytes];
    ReaperTrack().name = "Lead";
    ASSERT_TRUE(r.TrackName(r.Track(), name));
    EXPECT_STREQ(name, "Lead");
    // Renamed between two calls.
    ReaperTrack().name = "Lead \xC3\xA9";
    ASSERT_TRUE(r.TrackName(r.Track(), name));
    EXPECT_STREQ(name, "Lead \xC3\xA9");
    // A name that fills the buffer still ends inside it.
    ReaperTrack().nameFillsBuffer = true;
    ASSERT_TRUE(r.TrackName(r.Track(), name));
    // The last byte of the buffer is kept for the terminator, so a full name is one byte shorter
    // than the buffer.
    EXPECT_EQ(std::strlen(name), ReaperHost::kTrackNameBytes - 1);
    // Refused, and no track.
    ReaperTrack().nameSucceeds = false;
    EXPECT_FALSE(r.TrackName(r.Track(), name));
    // The buffer still held the long name from before, so a refusal has to empty it rather than
    // just return false.
    EXPECT_STREQ(name, "");
    // Set back first, so that the next refusal can only come from the null track.
    ReaperTrack().nameSucceeds = true;
    EXPECT_FALSE(r.TrackName(nullptr, name));
    EXPECT_EQ(ReaperTrack().misuses, 0);

    // Fractions are cut towards zero (3.9 to 3, -2.7 to -2), NaN becomes 0, and values beyond int
    // stop at its limits. A plain cast would be undefined for NaN and for 1e12.
    const struct {
        double stored;
        int expect;
    } numbers[] = {{3.0, 3}, {3.9, 3}, {-1.0, -1}, {-2.7, -2}, {kNaN, 0}, {1e12, std::numeric_limits<int>::max()},
                   {-1e12, std::numeric_limits<int>::min()}};
    for (const auto& n : numbers) {
        ReaperTrack().trackNumber = n.stored;
        EXPECT_EQ(r.TrackNumber(r.Track()), n.expect) << n.stored;
    }
    // No track gives an empty result, which callers can tell apart from a stored number that reads
    // as 0.
    EXPECT_EQ(r.TrackNumber(nullptr), std::nullopt);
}

TEST_F(HostIntegration, MissingTrackFunctionsAnswerNothing) {
    // Both flags must be cleared before Start, as the lookups happen there.
    ReaperTrack().offerGetSetString = false;
    ReaperTrack().offerGetValue = false;
    MorveltDeFeedback& p = Start(true);
    char name[ReaperHost::kTrackNameBytes];
    EXPECT_FALSE(p.reaperHost.TrackName(p.reaperHost.Track(), name));
    EXPECT_EQ(p.reaperHost.TrackNumber(p.reaperHost.Track()), std::nullopt);
    EXPECT_EQ(ReaperTrack().stringCalls + ReaperTrack().valueCalls, 0);
}

TEST_F(HostIntegration, TheChannelContextReachesThePlugin) {
    MorveltDeFeedback& p = Start(false);
    testhost::AttributeList list;
    testhost::FillChannelContext(list, {"V\xC3\xB6x", 2, 0xFF336699u});
    ASSERT_EQ(testhost::SendChannelContext(q->controller, list), kResultOk);
    const fw::PluginBase::ChannelContext& c = p.GetChannelContext();
    EXPECT_TRUE(c.hasName);
    EXPECT_EQ(c.name, "V\xC3\xB6x");
    EXPECT_EQ(c.index, 2);
    EXPECT_EQ(c.IndexAsInt(), 2);
    EXPECT_EQ(c.colour, 0xFF336699u);
    // The plug-in copies what it needs and keeps no reference to the host's list, which lives only
    // for the message.
    EXPECT_EQ(list.References(), 1u);
    // Indices beyond int keep their sign and end there.
    for (const auto& [sent, asInt] : {std::pair<std::int64_t, int>{std::int64_t{1} << 40, INT32_MAX},
                                      {INT64_MIN, INT32_MIN}, {-1, -1}}) {
        // Only the index is sent. 1 << 40 is stored in full as 64 bits, and only IndexAsInt cuts
        // it to INT32_MAX.
        testhost::AttributeList index;
        testhost::FillChannelContext(index, {std::nullopt, sent, std::nullopt});
        ASSERT_EQ(testhost::SendChannelContext(q->controller, index), kResultOk);
        EXPECT_EQ(p.GetChannelContext().index, sent);
        EXPECT_EQ(p.GetChannelContext().IndexAsInt(), asInt);
        EXPECT_EQ(p.GetChannelContext().name, "V\xC3\xB6x");  // kept: not sent again
    }

    // A new colour is seen by the next call.
    p.accentColourIndex = 5;
    // The colour came with the first message; the index messages since then did not carry one and
    // must not have erased it.
    EXPECT_EQ(p.AccentColour(255), (fw::Color{255, 51, 102, 153}));
    SendChannelColour(0xFFFFFFFFu);
    EXPECT_EQ(p.AccentColour(255), (fw::Color{255, 200, 200, 200}));
    // CurrentTrackColour gives the colour as the host sent it, while AccentColour tones the same
    // white down to 200.
    EXPECT_EQ(p.CurrentTrackColour(), (TrackColour{255, 255, 255}));
}

TEST_F(HostIntegration, MarkProjectDirtyUsesComponentHandler2AndReleasesIt) {
    MorveltDeFeedback& p = Start(false);
    p.MarkProjectDirty();  // no handler yet: nothing happens

    // The argument decides whether the fake offers IComponentHandler2, the interface that can take
    // a dirty mark.
    testing::FakeComponentHandler withDirty(true);
    testing::FakeComponentHandler withoutDirty(false);
    for (testing::FakeComponentHandler* handler : {&withDirty, &withoutDirty}) {
        ASSERT_EQ(q->controller->setComponentHandler(handler), kResultOk);
        // Read after the handler is set, so it already includes what the plug-in holds; an equal
        // count afterwards means that the interface queried for the call was released again.
        const std::uint32_t refs = handler->refs;
        p.MarkProjectDirty();
        EXPECT_EQ(handler->refs, refs);
        // Marking the project dirty must not be imitated with a restart request or a parameter
        // edit, not even when the handler lacks the second interface.
        EXPECT_EQ(handler->restartFlags, 0);
        EXPECT_TRUE(handler->edits.empty());
    }
    EXPECT_EQ(withDirty.dirtyCalls, 1);
    EXPECT_EQ(withoutDirty.dirtyCalls, 0);
    // The fakes are locals and die before the fixture's q, so the controller has to let go of them
    // here.
    q->controller->setComponentHandler(nullptr);
    EXPECT_EQ(withDirty.refs, 1u);
    EXPECT_EQ(withoutDirty.refs, 1u);
}

}  // namespace
}  // namespace morvelt
