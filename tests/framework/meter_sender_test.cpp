/*
 * Drives a peak and average meter sender with synthetic mono signals at 48 kHz and checks the
 * records that reach a recording editor link. Each test calls Reset with the sample rate before it
 * processes blocks. ProcessBlock queues finished records and TransmitData moves them to the
 * editor, so a reading shows up only after a transmit. Feed runs that cycle and hands back the
 * newest record, while the last test calls the two steps itself to overfill and then discard the
 * queue.
 */
#include "framework/meter_sender.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/vst3_fakes.h"

namespace morvelt::fw {
namespace {

using testing::FakeEditorLink;

constexpr double kRate = 48000.0;

struct Reading {
    float peak;
    float average;
};

// Feeds `seconds` of `signal(t)` in 64-frame blocks, then returns the last
// record the editor received (the queue is drained every 20 ms as the idle
// routine does).
template <typename Signal>
Reading Feed(PeakAvgMeterSender& sender, FakeEditorLink& editor, double seconds, Signal signal, double& t) {
    std::vector<double> block(64);
    const double* channels[1] = {block.data()};
    int sinceTransmit = 0;
    // Truncates to whole blocks: 0.05 s is 2400 samples, or 37.5 blocks, so 37 are fed.
    const int blocks = static_cast<int>(seconds * kRate / 64);
    for (int b = 0; b < blocks; ++b) {
        for (double& x : block) {
            x = signal(t);
            t += 1.0 / kRate;
        }
        sender.ProcessBlock(channels, 64);
        // 960 samples are 20 ms at 48 kHz, which is 15 blocks between drains.
        if ((sinceTransmit += 64) >= 960) {
            sender.TransmitData(&editor, 100);
            sinceTransmit = 0;
        }
    }
    sender.TransmitData(&editor, 100);
    // A negative reading cannot be mistaken for a level, so a run without records fails the checks
    // that follow.
    if (editor.messages.empty()) return {-1.0f, -1.0f};
    PeakAvgMeterSender::Data d;
    // Copies just the bytes that were sent; a mono message has 20, enough to fill vals[0] and
    // vals[1]. The editor's list is not cleared between Feed calls, so back() is the newest record
    // overall.
    std::memcpy(&d, editor.messages.back().bytes.data(), editor.messages.back().bytes.size());
    return {d.vals[0], d.vals[1]};
}

TEST(PeakAvgMeterSender, MeasuresPeakAndRmsOfASine) {
    PeakAvgMeterSender sender;
    sender.Reset(kRate);
    FakeEditorLink editor;
    double t = 0.0;
    // A cycle is 48 samples long, so a sample lands on the crest and the peak can reach 0.5. The
    // average is expected at about 0.354.
    const Reading r = Feed(sender, editor, 0.5, [](double t) { return 0.5 * std::sin(2 * M_PI * 1000.0 * t); }, t);
    EXPECT_NEAR(r.peak, 0.5, 0.005);
    EXPECT_NEAR(r.average, 0.5 / std::sqrt(2.0), 0.01);
}

TEST(PeakAvgMeterSender, MessagesCarryTagChannelCountAndOffset) {
    PeakAvgMeterSender sender;
    sender.Reset(kRate);
    FakeEditorLink editor;
    double t = 0.0;
    Feed(sender, editor, 0.05, [](double) { return 0.25; }, t);
    ASSERT_FALSE(editor.messages.empty());
    const auto& m = editor.messages.front();
    EXPECT_EQ(m.ctrlTag, 100);
    EXPECT_EQ(m.msgTag, kMeterDataMessage);
    ASSERT_EQ(m.bytes.size(), 20u);  // tag, channel count, first channel, one pair
    std::int32_t header[3];
    std::memcpy(header, m.bytes.data(), 12);
    EXPECT_EQ(header[0], 100);
    EXPECT_EQ(header[1], 1);
    EXPECT_EQ(header[2], 0);
}

TEST(PeakAvgMeterSender, NonFiniteAndHugeSamplesAreHandled) {
    PeakAvgMeterSender sender;
    sender.Reset(kRate);
    FakeEditorLink editor;
    double t = 0.0;
    int k = 0;
    // Odd samples are NaN and even ones infinite, so not one finite sample gets in.
    const Reading r = Feed(sender, editor, 0.2, [&k](double) {
        ++k;
        return (k % 2) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    }, t);
    EXPECT_EQ(r.peak, 0.0f);
    EXPECT_EQ(r.average, 0.0f);
    // A finite sample far beyond float range is narrowed without overflow UB.
    const Reading big = Feed(sender, editor, 0.05, [](double) { return 1e300; }, t);
    EXPECT_TRUE(std::isinf(big.peak));
}

TEST(PeakAvgMeterSender, LevelsBelowTheFloorReadZero) {
    PeakAvgMeterSender sender;  // floor -90 dB
    sender.Reset(kRate);
    FakeEditorLink editor;
    double t = 0.0;
    // The input lies 10 dB under the floor, and both readings must be exactly zero, not merely
    // small.
    const Reading r = Feed(sender, editor, 0.3, [](double) { return 1e-5; }, t);  // -100 dB
    EXPECT_EQ(r.peak, 0.0f);
    EXPECT_EQ(r.average, 0.0f);
}

TEST(PeakAvgMeterSender, PeakHoldsThenDecays) {
    PeakAvgMeterSender sender;  // 500 ms hold, 100 ms decay
    sender.Reset(kRate);
    FakeEditorLink editor;
    double t = 0.0;
    Feed(sender, editor, 0.1, [](double) { return 0.8; }, t);
    // 0.4 s of silence still falls inside the 500 ms hold, so the peak stands while the average
    // has already dropped.
    const Reading held = Feed(sender, editor, 0.4, [](double) { return 0.0; }, t);
    EXPECT_NEAR(held.peak, 0.8f, 1e-6);
    EXPECT_LT(held.average, 0.1f);
    // Silence now totals 0.8 s, about 300 ms past the end of the hold.
    const Reading decayed = Feed(sender, editor, 0.4, [](double) { return 0.0; }, t);
    EXPECT_LT(decayed.peak, 0.4f);
}

TEST(PeakAvgMeterSender, WithoutAnEditorRecordsAreDiscardedAndAFullQueueDropsRecords) {
    PeakAvgMeterSender sender;
    sender.Reset(kRate);
    std::vector<double> block(4800, 0.5);
    const double* channels[1] = {block.data()};
    // 96000 samples making 400 records means one record per 240 samples, or 5 ms.
    for (int i = 0; i < 20; ++i) sender.ProcessBlock(channels, 4800);  // 400 records, never drained
    FakeEditorLink editor;
    sender.TransmitData(&editor, 101);
    EXPECT_EQ(editor.messages.size(), PeakAvgMeterSender::kQueueSlots - 1);

    sender.ProcessBlock(channels, 4800);
    sender.TransmitData(nullptr, 101);  // no editor open: dropped
    editor.messages.clear();
    // An editor that comes right after gets nothing: the null transmit emptied the queue and did
    // not leave the records waiting.
    sender.TransmitData(&editor, 101);
    EXPECT_TRUE(editor.messages.empty());
}

}  // namespace
}  // namespace morvelt::fw
