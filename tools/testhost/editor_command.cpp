/*
 * Opens a plug-in's editor until its window is closed or a screenshot is saved, optionally while a
 * sound plays through the same instance. RunEditor starts the player first, then opens the window
 * and turns the run loop on the calling thread, while the player processes blocks on its own
 * thread. The two threads share the instance and the player's stop flag. A failure to start, open
 * or save is written to err and gives exit code 1.
 */
#include "editor_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "editor_window.h"
#include "process_driver.h"
#include "run_loop.h"

namespace morvelt::testhost {

namespace {

// How long the editor runs before a screenshot: a few dozen frames, the
// first idle ticks and any resize the editor asks for; while a sound plays,
// long enough for the meters to show it.
constexpr int kSettleMs = 500;
constexpr int kSettleWhilePlayingMs = 2000;

// A sound played through the instance in a loop at the pace of its sample
// rate, on a thread of its own, as a DAW's audio thread would while the
// editor is open. The output is dropped.
class LoopPlayer {
public:
    // Instance and sound are kept by reference, so both must outlive the player.
    LoopPlayer(PluginInstance& instance, const AudioBuffer& sound, int block, Precision precision)
        : instance_(instance), sound_(sound), block_(block), precision_(precision) {}
    ~LoopPlayer() { Stop(); }

    // The instance is started before the thread exists, so the first block meets a started
    // instance. If that fails there is no thread, and Stop then leaves the instance alone.
    bool Start(std::string* error) {
        const int channels = static_cast<int>(sound_.ChannelCount());
        if (!instance_.Start(sound_.sampleRate, block_, SymbolicSampleSize(precision_), channels, error)) return false;
        thread_ = std::thread([this, channels] { Run(channels); });
        return true;
    }
    // The join comes before the instance's own Stop, so no block is in flight when processing
    // ends. Afterwards the thread is no longer joinable and a second call returns at once.
    void Stop() {
        if (!thread_.joinable()) return;
        stop_.store(true);
        thread_.join();
        instance_.Stop();
    }

private:
    void Run(int channels) {
        ProcessDriver driver(instance_, channels, block_, precision_, sound_.sampleRate);
        std::vector<std::vector<double>> in(static_cast<std::size_t>(channels), std::vector<double>(block_));
        std::vector<std::vector<double>> out(in);
        std::vector<const double*> inPtr;
        std::vector<double*> outPtr;
        for (int c = 0; c < channels; ++c) {
            inPtr.push_back(in[static_cast<std::size_t>(c)].data());
            outPtr.push_back(out[static_cast<std::size_t>(c)].data());
        }
        const std::size_t frames = sound_.Frames();
        std::size_t read = 0;
        const auto blockTime = std::chrono::duration<double>(block_ / sound_.sampleRate);
        auto due = std::chrono::steady_clock::now();
        while (!stop_.load()) {
            // The position wraps per frame, so a block may span the loop point: with 1000 frames
            // and blocks of 512, the second block takes frames 512 to 999, then 0 to 23.
            for (int i = 0; i < block_; ++i) {
                for (int c = 0; c < channels; ++c) {
                    in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                        sound_.channels[static_cast<std::size_t>(c)][read];
                }
                read = (read + 1) % frames;
            }
            driver.ProcessBlock(inPtr.data(), outPtr.data(), block_);
            // The deadline moves by a fixed step (512 frames at 48000 Hz: about 10.7 ms) instead
            // of restarting from the current time, so a late block does not shift the later ones.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
            std::this_thread::sleep_until(due);
        }
    }

    PluginInstance& instance_;
    const AudioBuffer& sound_;
    int block_;
    Precision precision_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

int RunEditor(PluginInstance& instance, const RenderOptions& o, const AudioBuffer* play, std::ostream& out,
              std::ostream& err) {
    // Declaration order matters: on any return the player goes first and stops its thread, then
    // the window closes while the loop it refers to still exists.
    PollRunLoop loop;
    EditorWindow window(instance.Controller(), loop);
    window.SetContentScale(o.contentScale);
    std::string error;
    std::unique_ptr<LoopPlayer> player;
    if (play != nullptr) {
        player = std::make_unique<LoopPlayer>(instance, *play, o.block, o.precision);
        if (!player->Start(&error)) {
            err << error << "\n";
            return 1;
        }
    }
    if (!window.Open(&error)) {
        err << error << "\n";
        return 1;
    }
    if (o.editorWidth > 0 && o.editorHeight > 0) window.ProposeSize(o.editorWidth, o.editorHeight);
    if (!o.screenshot.empty()) {
        loop.RunFor(player ? kSettleWhilePlayingMs : kSettleMs);
        if (!window.Screenshot(o.screenshot, &error)) {
            err << error << "\n";
            return 1;
        }
        // The size is printed before Close, which resets it to zero.
        if (!o.quiet)
            out << "screenshot " << o.screenshot << " (" << window.Width() << " x " << window.Height() << ")\n";
        window.Close();
        return 0;
    }
    if (!o.quiet) {
        out << "editor    " << window.Width() << " x " << window.Height() << "; close its window to quit\n"
            << std::flush;
    }
    while (window.IsOpen() && !window.CloseRequested()) loop.RunOnce(50);
    window.Close();
    return 0;
}

}  // namespace morvelt::testhost
