// The block routine's diagnostic capture: which rows a block pushes into the
// diagnostic log, with what values, and the way from preferences.ini to a
// CSV file on disk.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/chain_fixture.h"
#include "support/private_user_folder.h"
#include "tests/services/scratch_folder.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
using testing::ChainHarness;
using testing::ScratchFolder;

// Rows hold their event as a plain integer, so the enum values are cast once here and compared
// directly with the event field.
constexpr auto kEngaged = static_cast<std::uint8_t>(DiagnosticEventCode::Engaged);
constexpr auto kReleased = static_cast<std::uint8_t>(DiagnosticEventCode::Released);
constexpr auto kRetuned = static_cast<std::uint8_t>(DiagnosticEventCode::Retuned);
constexpr auto kStatus = static_cast<std::uint8_t>(DiagnosticEventCode::Status);

// An instance whose per-user folder is a scratch folder, with logging on and
// the log's writer stopped, so the test reads the ring itself.
class Capture : public ::testing::Test {
protected:
    // Declaration order matters: the scratch folder and the redirection to it must exist before
    // the harness builds its instance, because an instance reads its preferences as it is
    // constructed. Destruction runs the other way round, so the instance is gone before its folder
    // is.
    ScratchFolder home;
    testing::ScopedUserFolder userFolder{home.path()};
    ChainHarness harness{1, 4800, 48000.0};
    MorveltDeFeedback& plugin = *harness.plugin;

    // The writer is stopped before logging goes on. With it running, a second reader would take
    // rows out of the ring and the counts below would depend on timing.
    void SetUp() override {
        plugin.diagnosticLog.StopWriter();
        plugin.loggingEnabled = true;
    }

    // Sets notch filter i of channel 0 as the feedback reducer would.
    void SetNotch(std::uint64_t i, float hz, float depthDb, float mix = 1.0f) {
        // The bank hands out const filters. Writing through the cast sets up an exact notch
        // without rendering audio that would have to provoke it.
        auto& f = const_cast<dsp::NotchFilter&>(plugin.chain.feedback.Bank(0).Filter(i));
        f.frequencyHz = hz;
        f.depthDb = depthDb;
        f.mix = mix;
    }

    // One block's end as the block routine reaches it.
    void EndBlock(int frames = 480) {
        // The reduction and bleed values are arbitrary. The default of 480 frames is 10 ms at 48
        // kHz, so ten calls make up one status interval of 4800 samples.
        plugin.CaptureDiagnosticEvents(-3.0f, plugin.chain.feedback.DeepestNotchDepthDb(), frames, 0.5f);
    }

    // Empties the ring, so each call returns only the rows pushed since the one before.
    std::vector<DiagnosticEvent> Rows() {
        std::vector<DiagnosticEvent> rows;
        DiagnosticEvent e;
        while (plugin.diagnosticLog.TakeNext(e)) rows.push_back(e);
        return rows;
    }
};

// Thirty blocks of 480 frames are 0.3 s, enough for three status rows, and the notch would add a
// change row. An empty ring therefore shows that capture did nothing at all.
TEST_F(Capture, NothingWhileLoggingIsOffOrWithoutASampleRate) {
    plugin.loggingEnabled = false;
    SetNotch(0, 1000.0f, 12.0f);
    for (int b = 0; b < 30; ++b) EndBlock();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(plugin.capturedBlocks, 0u);

    plugin.loggingEnabled = true;
    // Logging is on again here, so the zero sample rate alone has to hold back both the rows and
    // the block count.
    plugin.SetProcessingSetup(0.0, 4800);
    for (int b = 0; b < 30; ++b) EndBlock();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(plugin.capturedBlocks, 0u);
}

TEST_F(Capture, StatusEveryTenthOfASecondAndAChangeRowWhenANotchEngages) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> rows;
    for (int b = 1; b <= 30; ++b) {
        if (b == 10) SetNotch(2, 1000.0f, 12.0f);
        EndBlock(480);
        for (const DiagnosticEvent& e : Rows()) rows.emplace_back(e.block, e.event);
    }
    // The notch appears just before block 10, which also completes 4800 samples. That block pushes
    // two rows, the change row ahead of the status row.
    const std::vector<std::pair<std::uint64_t, std::uint8_t>> expected = {
        {10, kEngaged}, {10, kStatus}, {20, kStatus}, {30, kStatus}};
    EXPECT_EQ(rows, expected);
}

TEST_F(Capture, TheStatusIntervalCountsSamplesNotBlocks) {
    struct Case {
        std::vector<int> blockSizes;
        std::vector<std::uint64_t> statusBlocks;
    };
    // In the second case the sum first reaches 4800 at block 5 (5000 samples). In the third,
    // blocks of 0 and -5 frames add nothing to the sum but still take a block number: 4799 + 1
    // fires at block 2 and again at block 6. In the last, the 7200-frame block gives a single row
    // although it is longer than one interval.
    for (const Case& c : {Case{{4800, 4800, 4800}, {1, 2, 3}},
                          Case{{1000, 1000, 1000, 1000, 1000, 1000}, {5}},
                          Case{{4799, 1, 0, -5, 4799, 1}, {2, 6}},
                          Case{{2400, 2400, 7200, 100}, {2, 3}}}) {
        // A new harness for each case starts the sample sum and the block number from zero.
        ChainHarness h{1, 4800, 48000.0};
        h.plugin->diagnosticLog.StopWriter();
        h.plugin->loggingEnabled = true;
        std::vector<std::uint64_t> status;
        for (int frames : c.blockSizes) {
            h.plugin->CaptureDiagnosticEvents(0.0f, 0.0f, frames, 0.0f);
            DiagnosticEvent e;
            while (h.plugin->diagnosticLog.TakeNext(e)) {
                if (e.event == kStatus) status.push_back(e.block);
            }
        }
        EXPECT_EQ(status, c.statusBlocks) << ::testing::PrintToString(c.blockSizes);
    }
}

TEST_F(Capture, ChangeRowsForEngagedReleasedAndRetuned) {
    // Two notches in one block: one row.
    SetNotch(0, 1000.0f, 12.0f);
    SetNotch(1, 3000.0f, 6.0f);
    // One-frame blocks keep this test's total far below 4800 samples, so no status row mixes with
    // the change rows.
    EndBlock(1);
    std::vector<DiagnosticEvent> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].event, kEngaged);
    EXPECT_EQ(rows[0].notchCount, 2);
    // The row names the deeper of the two notches, 12 dB against 6 dB, while its count covers
    // both.
    EXPECT_FLOAT_EQ(rows[0].frequencyHz, 1000.0f);

    // Small moves add up until they pass 0.02 octave from the last row.
    SetNotch(0, 1010.0f, 12.0f);  // 0.014 octave
    EndBlock(1);
    EXPECT_TRUE(Rows().empty());
    SetNotch(0, 1020.0f, 12.0f);  // 0.029 octave from 1000 Hz
    // The distance is taken from the last row pushed, not from the last block. From 1010 Hz this
    // step would be only 0.014 octave and would push nothing.
    EndBlock(1);
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].event, kRetuned);
    EXPECT_FLOAT_EQ(rows[0].frequencyHz, 1020.0f);
    // The row just pushed made 1020 Hz the new reference, so an unchanged block stays silent.
    EndBlock(1);
    EXPECT_TRUE(Rows().empty());

    // The deeper notch taking over is a retune too.
    SetNotch(1, 3000.0f, 20.0f);
    // The count stays at 2 and neither notch moved. Only the deepest one changed, from 1020 Hz at
    // 12 dB to 3000 Hz at 20 dB.
    EndBlock(1);
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].event, kRetuned);
    EXPECT_FLOAT_EQ(rows[0].frequencyHz, 3000.0f);

    // A notch whose mix faded below 0.01 no longer counts.
    SetNotch(0, 1020.0f, 12.0f, 0.005f);
    // The 3000 Hz notch is still the deepest, so the fall in the count from 2 to 1 is the only
    // change this block can report.
    EndBlock(1);
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].event, kReleased);
    EXPECT_EQ(rows[0].notchCount, 1);
}

TEST_F(Capture, AResetForgetsTheLastNotchSituation) {
    SetNotch(0, 1000.0f, 12.0f);
    EndBlock(1);
    ASSERT_EQ(Rows().size(), 1u);
    // Both ways back to a clean state are tried, the plain reset and the full set-up.
    for (const bool prepare : {false, true}) {
        if (prepare) {
            plugin.PrepareProcessing();
        } else {
            plugin.ResetDspState();
        }
        SetNotch(0, 1000.0f, 12.0f);  // the same situation as before the reset
        // Compared with a remembered 1000 Hz notch this block would push nothing. An Engaged row
        // shows that the comparison started again from no notch.
        EndBlock(1);
        const std::vector<DiagnosticEvent> rows = Rows();
        ASSERT_EQ(rows.size(), 1u) << (prepare ? "set-up" : "reset");
        EXPECT_EQ(rows[0].event, kEngaged);
    }
}

TEST_F(Capture, RowsCarryTheBlocksValues) {
    harness.Set(ParameterIndex::Input, -6.0);
    harness.Set(ParameterIndex::Output, 2.5);
    // 96000 samples at 48 kHz put the playhead at 2.0 s.
    plugin.SetTransport(96000, true);
    SetNotch(0, 1000.0f, 12.0f, 0.5f);
    SetNotch(3, 440.0f, 3.0f);
    // Called directly so that reduction, depth and bleed have known values. 480 frames stay short
    // of a status interval, which leaves the Engaged row as the only one.
    plugin.CaptureDiagnosticEvents(-7.5f, 6.0f, 480, 0.25f);
    const std::vector<DiagnosticEvent> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const DiagnosticEvent& e = rows[0];
    EXPECT_EQ(e.block, 1u);
    EXPECT_DOUBLE_EQ(e.playheadSeconds, 2.0);
    EXPECT_EQ(e.transport, 1);
    EXPECT_FLOAT_EQ(e.reductionDb, -7.5f);
    EXPECT_FLOAT_EQ(e.notchDepthDb, 6.0f);
    EXPECT_FLOAT_EQ(e.bleedAmount, 0.25f);
    EXPECT_FLOAT_EQ(e.inputGainDb, -6.0f);
    EXPECT_FLOAT_EQ(e.outputGainDb, 2.5f);
    EXPECT_FLOAT_EQ(e.feedbackAmount, plugin.chain.feedback.Amount());
    EXPECT_FLOAT_EQ(e.ceilingReductionDb, 0.0f);  // the limiter at rest
    EXPECT_FLOAT_EQ(e.bleedExplainedDb, 0.0f);    // the gate floor at 0 dB
    EXPECT_EQ(e.notchCount, 2);
    EXPECT_FLOAT_EQ(e.frequencyHz, 1000.0f);  // 12 x 0.5 beats 3 x 1
    EXPECT_FLOAT_EQ(e.notchHz[0], 1000.0f);
    // The row holds the depth weighted by the mix, 12 x 0.5, and each notch keeps the slot of its
    // filter index.
    EXPECT_FLOAT_EQ(e.notchDb[0], 6.0f);
    EXPECT_FLOAT_EQ(e.notchHz[3], 440.0f);
    EXPECT_FLOAT_EQ(e.notchDb[3], 3.0f);
    EXPECT_EQ(e.notchHz[1], 0.0f);
    EXPECT_EQ(e.dropped, 0u);
}

TEST_F(Capture, RowsCarryTheCountOfDroppedRows) {
    for (int b = 0; b < 600; ++b) EndBlock(4800);  // a status row each; the ring holds 511
    // 600 rows into 511 places lose 89. The newest are the ones refused, so the rows left in the
    // ring were all pushed while the count was still 0.
    EXPECT_EQ(plugin.diagnosticLog.Dropped(), 89u);
    std::vector<DiagnosticEvent> rows = Rows();
    ASSERT_EQ(rows.size(), 511u);
    EXPECT_EQ(rows.back().dropped, 0u);  // pushed before anything was lost
    EndBlock(4800);
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // Emptying the ring makes room again, and the next row is the first to report the loss. Block
    // numbers ran on through the dropped rows.
    EXPECT_EQ(rows[0].dropped, 89u);
    EXPECT_EQ(rows[0].block, 601u);
}

TEST_F(Capture, TheBlockRoutineCapturesAHowlWithTheDetectorsView) {
    harness.Set(ParameterIndex::FeedbackReduction, 100.0);
    // Two seconds of a growing 2 kHz tone over a little noise, in 480-frame blocks.
    testing::Signal x = testing::WhiteNoise(0.001, 96000, 5);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // The amplitude grows from 0.02 and meets its limit of 0.5 after about 0.8 s (ln 25 / 4),
        // well inside the two seconds.
        x[i] += std::min(0.5, 0.02 * std::exp(4.0 * t)) * std::sin(2.0 * M_PI * 2000.0 * t);
    }
    std::vector<DiagnosticEvent> rows;
    const auto take = [&] {
        DiagnosticEvent e;
        while (plugin.diagnosticLog.TakeNext(e)) rows.push_back(e);
    };
    // Rows are taken during the render so the ring does not fill up; the call after it collects
    // what remains.
    harness.Render({x}, 480, [&](std::size_t) { take(); });
    take();
    EXPECT_EQ(plugin.capturedBlocks, 200u);
    const auto engaged = std::find_if(rows.begin(), rows.end(), [](const DiagnosticEvent& e) {
        return e.event == kEngaged;
    });
    ASSERT_NE(engaged, rows.end());
    EXPECT_NEAR(engaged->frequencyHz, 2000.0f, 40.0f);
    EXPECT_GE(engaged->notchCount, 1);
    // These fields come from the detector, so they are checked here, where real audio has run
    // through it.
    EXPECT_GT(engaged->windowRms, 0.0f);
    EXPECT_GT(engaged->candidateHz, 0.0f);
    EXPECT_GT(engaged->frames, 0);
    EXPECT_EQ(engaged->loud, 1);
    // 96000 samples hold twenty intervals of 4800.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const DiagnosticEvent& e) { return e.event == kStatus; }),
              20);
}

TEST_F(Capture, NothingOnTheFullyBypassedPath) {
    harness.Set(ParameterIndex::SoftBypass, 1.0);
    harness.Render({testing::Signal(48000, 0.0)}, 480);
    const std::uint64_t blocks = plugin.capturedBlocks;
    // 20 ms are 960 samples, two blocks of 480, so the bound leaves some room. The second render
    // starts with the fade finished and must not add a single block.
    EXPECT_LT(blocks, 10u);  // only while the 20 ms fade ran
    harness.Render({testing::Signal(48000, 0.0)}, 480);
    EXPECT_EQ(plugin.capturedBlocks, blocks);
}

TEST(CaptureToDisk, APreferenceOfOneLogsFromTheFirstBlockIntoTheLogsFolder) {
    ScratchFolder home;
    testing::ScopedUserFolder userFolder(home.path());
    const fs::path logs = home / "Quelmar" / "logs";
    {
        // With no preferences file an instance starts with logging off, and it must not create the
        // logs folder either.
        ChainHarness off{1, 480, 48000.0};
        EXPECT_FALSE(off.plugin->loggingEnabled.load());
        off.Render({testing::Signal(48000, 0.0)}, 480);
        EXPECT_EQ(off.plugin->capturedBlocks, 0u);
    }
    EXPECT_FALSE(fs::exists(logs));

    // Written before the next instance exists, because the switch is already expected to be on
    // right after construction.
    WritePreferences(true, home / "Quelmar" / "preferences.ini");
    std::uintmax_t size = 0;
    {
        ChainHarness on{1, 480, 48000.0};
        EXPECT_TRUE(on.plugin->loggingEnabled.load());
        EXPECT_TRUE(on.plugin->loggingPreference);
        on.Render({testing::Signal(48000, 0.0)}, 480);  // one second: ten status rows
        // 48000 samples in blocks of 480 are 100 blocks, and every tenth completes a status
        // interval.
        EXPECT_EQ(on.plugin->capturedBlocks, 100u);
    }  // the writer takes what is left on its way out
    ASSERT_TRUE(fs::is_directory(logs));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(logs)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string text = testing::ReadText(files[0]).value_or("");
    // One header line and ten status rows, each ended by a newline.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_EQ(text.rfind(kDiagnosticCsvHeader, 0), 0u);
    size = fs::file_size(files[0]);
    EXPECT_GT(size, 0u);
}

}  // namespace
}  // namespace morvelt
