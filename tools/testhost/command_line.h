#pragma once
// The render tool's command line, kept in the library so that tests run the
// very code the tool runs.
//
//   quelmar-host [options] MODULE INPUT.wav OUTPUT.wav
//   quelmar-host --list MODULE
//   quelmar-host --editor [--editor-size WxH] [--screenshot OUT.png] MODULE [INPUT.wav]
//   quelmar-host [--load-preset NAME] [--save-preset NAME] [--list-presets] MODULE
//
// MODULE is a .vst3 bundle folder or the shared object inside it.

#include <iosfwd>
#include <string>
#include <vector>

#include "audio_file.h"
#include "preset_command.h"
#include "process_driver.h"

namespace morvelt::testhost {

struct ParameterSetting {
    std::string key;    // title, position in the list, or #ID
    std::string value;  // a plain number, or a display text the plug-in parses
};

struct AutomationSetting {
    std::string key;
    double seconds = 0;  // when, from the start of the render
    std::string value;
};

struct RenderOptions {
    std::string module;
    std::string input;
    std::string output;
    bool list = false;
    bool quiet = false;
    int block = 512;
    bool randomBlocks = false;
    std::uint64_t seed = 1;
    Precision precision = Precision::Float32;
    double rate = 0;  // 0: the input file's rate
    std::vector<ParameterSetting> parameters;
    std::vector<AutomationSetting> automation;
    std::string loadState;
    std::string saveState;
    SampleFormat format = SampleFormat::Float32;
    // The editor in a window instead of a render (editor_command.h).
    bool editor = false;
    int editorWidth = 0;  // 0: the size the editor asks for
    int editorHeight = 0;
    float contentScale = 1.f;
    std::string screenshot;
    // With the editor: a sound file played in a loop, in real time, while it
    // is open (empty: none).
    std::string play;
    // A REAPER host (the test host's stand-in) with the plug-in on this track.
    bool reaperTrack = false;
    int reaperTrackNumber = 0;
    std::string reaperTrackName;
    int reaperTrackColour = -1;  // 0xRRGGBB the user gave the track; -1: none
    // Preset work (preset_command.h); with the module alone, no render.
    PresetOptions presets;
    bool presetsOnly = false;
};

std::string Usage();

// False with `error` on a malformed command line. `args` excludes the
// program name.
bool ParseCommandLine(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

// Runs what the options ask for; returns the process exit code (0 on
// success, 1 on a failure, which is explained on `err`).
int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err);

// ParseCommandLine + RunRender (exit code 2 on a malformed command line).
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace morvelt::testhost
