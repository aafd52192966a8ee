/*
 * Turns argument strings into RenderOptions and carries them out. RunCommandLine answers a call
 * for help first, then lets ParseCommandLine fill the options and passes them to RunRender. That
 * loads the module, makes one instance and, unless it only lists, applies state, preset and
 * parameters in that order before it ends a preset-only run, opens the editor or renders a file.
 * Settings from the command line are resolved to a parameter id and a normalised value and travel
 * to the renderer as AutomationPoints. A command line that does not parse gives exit code 2, while
 * the failures found in RunRender itself give 1.
 */
#include "command_line.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>

#include "editor_command.h"
#include "host_context.h"
#include "plugin_instance.h"
#include "plugin_module.h"
#include "plugin_readouts.h"
#include "reaper_stand_in.h"
#include "render_summary.h"

namespace morvelt::testhost {

using namespace Steinberg;

namespace {

bool ParseDouble(const std::string& text, double& out) {
    // "+6" is how people write a gain; from_chars takes no plus sign.
    const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    // Once the plus is skipped, "+-6" would pass as -6, so it is refused here. A lone "+" is not
    // skipped and fails in from_chars.
    if (begin == end || (*begin == '-' && text[0] == '+')) return false;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    // The whole text must be used up, so "24 dB/oct" is no number although it starts with one.
    // from_chars does accept "inf" and "nan", so callers have to check the range themselves.
    return ec == std::errc() && ptr == end;
}

// A minus sign is accepted, but a plus sign, spaces or trailing text are not. A number too large
// for long long fails as well, through the error code.
bool ParseInt(const std::string& text, long long& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "KEY=VALUE" split at the last '=' (titles hold no '=', texts may).
bool SplitSetting(const std::string& text, std::string& key, std::string& value) {
    // The first '=' divides the text: "A=b=c" gives key "A" and value "b=c". An empty key is
    // refused, an empty value is passed on.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

// The normalised value of a setting: a number is a plain value, converted
// with plainParamToNormalized; anything else goes through
// getParamValueByString, as a host's text entry does.
bool ResolveValue(const PluginInstance& instance, Vst::ParamID id, const std::string& text, double& normalized) {
    double plain = 0;
    // A text that parses as a number is settled here and never tried as a display text: "24" is
    // the plain value 24, while "24 dB/oct" goes on to the text lookup. The finite check matters
    // on this path because "nan" parses as a number.
    if (ParseDouble(text, plain)) {
        normalized = instance.PlainToNormalized(id, plain);
        return std::isfinite(normalized);
    }
    if (auto n = instance.TextToNormalized(id, text)) {
        normalized = *n;
        return std::isfinite(normalized);
    }
    return false;
}

std::string Hex(const std::array<std::uint8_t, 16>& bytes) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        if (i) s += ' ';
        s += b;
    }
    return s;
}

bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // Stream buffer iterators take each byte as it is, where formatted reading would skip white
    // space. An empty file succeeds with no bytes.
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// `instance` may be null, as when the module has no audio effect class; the factory and its
// classes are then printed without the parameters.
void PrintList(const PluginModule& module, const std::vector<ClassInfo>& classes, const PluginInstance* instance,
               std::ostream& out) {
    const FactoryInfo f = module.Info();
    // std::hex stays in force on the stream until changed, so each use is followed by std::dec;
    // otherwise later counts and ids would come out in hex.
    out << "module    " << module.LibraryPath() << "\n"
        << "factory   vendor \"" << f.vendor << "\", url \"" << f.url << "\", e-mail \"" << f.email << "\", flags 0x"
        << std::hex << f.flags << std::dec << "\n";
    for (const ClassInfo& c : classes) {
        out << "class     \"" << c.name << "\" category \"" << c.category << "\" subcategories \"" << c.subCategories
            << "\" version \"" << c.version << "\" sdk \"" << c.sdkVersion << "\"\n          id " << Hex(c.classId)
            << ", cardinality 0x" << std::hex << c.cardinality << ", flags 0x" << c.classFlags << std::dec << "\n";
    }
    if (!instance) return;
    const auto params = instance->Parameters();
    out << "parameters " << params.size() << "\n";
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ParameterDescription& p = params[i];
        // The number printed first is the position in the list, which --param also takes as a key,
        // as it does the id written with '#'.
        out << "  " << std::setw(2) << i << "  id " << std::setw(5) << p.id << "  \"" << p.title << "\"  [" << p.units
            << "]  steps " << p.stepCount << "  default " << instance->DisplayText(p.id, p.defaultNormalized) << " ("
            << instance->NormalizedToPlain(p.id, p.defaultNormalized) << ")  flags 0x" << std::hex << p.flags
            << std::dec << "\n";
    }
}

}  // namespace

std::string Usage() {
    return "usage: quelmar-host [options] MODULE INPUT.wav OUTPUT.wav\n"
           "       quelmar-host --list MODULE\n"
           "       quelmar-host --editor [--editor-size WxH] [--screenshot OUT.png] MODULE [INPUT.wav]\n"
           "       quelmar-host [--load-preset NAME] [--save-preset NAME] [--list-presets] MODULE\n"
           "MODULE is a .vst3 bundle folder or the shared object inside it.\n"
           "options:\n"
           "  --block N            block size, and the maximum announced (default 512)\n"
           "  --random-blocks      random block sizes from 1 to --block, both included\n"
           "  --seed N             seed of the random block sizes (default 1)\n"
           "  --precision 32|64    host sample precision (default 32)\n"
           "  --rate HZ            process at this sample rate instead of the file's\n"
           "  --param KEY=VALUE    set a parameter before rendering; KEY is its title,\n"
           "                       its position in the list or #ID; VALUE is a plain\n"
           "                       value or a display text (\"24 dB/oct\")\n"
           "  --automate KEY@SECONDS=VALUE   send a value at a time of the render\n"
           "  --load-state FILE    restore the plug-in state from FILE first\n"
           "  --save-state FILE    save the plug-in state to FILE after rendering\n"
           "  --format F           output samples: pcm16, pcm24, float (default), double\n"
           "  --quiet              print no summary\n"
           "  --list               print the factory, its classes and parameters\n"
           "  --editor             open the plug-in's editor in a window until it is closed\n"
           "                       (--param and --load-state apply first)\n"
           "  --editor-size WxH    then propose that window size, as a host resize does\n"
           "  --content-scale S    the screen scale the editor is told (default 1)\n"
           "  --screenshot FILE    with --editor: save the window as PNG once drawn, and quit\n"
           "                       (with INPUT.wav: after 2 s of it)\n"
           "                       with --editor, INPUT.wav plays in a loop while it is open\n"
           "  --reaper-track N:NAME  be REAPER, with the plug-in on track N named NAME\n"
           "  --reaper-colour RRGGBB the colour the user gave that track (hex)\n" +
           PresetUsage();
}

// Goes through the arguments once, writing into `o` as it goes and keeping the defaults of
// whatever is not named. On false, `error` says why and `o` may be partly filled, so it should not
// be used. What remains after the options is collected in order and given its meaning at the end,
// when the mode is known.
bool ParseCommandLine(const std::vector<std::string>& args, RenderOptions& o, std::string& error) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` on, so the loop does not see
        // it again. Its look is not checked: after "--save-state", even "--quiet" is taken as the
        // file name.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--list") {
            o.list = true;
        } else if (a == "--editor") {
            o.editor = true;
        } else if (a == "--editor-size") {
            if (!value(v)) return false;
            long long w = 0, h = 0;
            const std::size_t x = v.find('x');
            // "1200x800" splits at position 4 into 1200 and 800. ParseInt wants its whole text, so
            // a second 'x' or a unit makes the size fail.
            if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 1 ||
                h < 1 || w > 16384 || h > 16384) {
                error = "--editor-size wants WIDTHxHEIGHT in pixels, not \"" + v + "\"";
                return false;
            }
            o.editorWidth = static_cast<int>(w);
            o.editorHeight = static_cast<int>(h);
        } else if (a == "--content-scale") {
            if (!value(v)) return false;
            double scale = 0;
            // Written as a negated range so that "nan", which parses as a number, fails as well;
            // with `scale < 0.5 || scale > 4` it would pass. --rate and the time of --automate are
            // tested the same way.
            if (!ParseDouble(v, scale) || !(scale >= 0.5 && scale <= 4)) {
                error = "--content-scale wants a scale from 0.5 to 4, not \"" + v + "\"";
                return false;
            }
            o.contentScale = static_cast<float>(scale);
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--reaper-track") {
            if (!value(v)) return false;
            // Only the first colon divides, so the name may hold more: "3:Lead: dry" is track 3,
            // named "Lead: dry".
            const std::size_t colon = v.find(':');
            if (colon == std::string::npos || !ParseInt(v.substr(0, colon), n) || n < 0 || n > 100000) {
                error = "--reaper-track wants NUMBER:NAME, not \"" + v + "\"";
                return false;
            }
            o.reaperTrack = true;
            o.reaperTrackNumber = static_cast<int>(n);
            o.reaperTrackName = v.substr(colon + 1);
        } else if (a == "--reaper-colour") {
            if (!value(v)) return false;
            unsigned rgb = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), rgb, 16);
            // Six hex digits keep the value within 24 bits, so it is never negative as an int. The
            // later tests depend on that, as they take a colour of 0 or more as given and a
            // negative one as absent.
            if (v.size() != 6 || ec != std::errc() || end != v.data() + v.size()) {
                error = "--reaper-colour wants RRGGBB in hex, not \"" + v + "\"";
                return false;
            }
            o.reaperTrackColour = static_cast<int>(rgb);
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--random-blocks") {
            o.randomBlocks = true;
        } else if (a == "--block") {
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 1 || n > (1 << 20)) {
                error = "--block wants a size from 1 to 1048576, not \"" + v + "\"";
                return false;
            }
            o.block = static_cast<int>(n);
        } else if (a == "--seed") {
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 0) {
                error = "--seed wants a number, not \"" + v + "\"";
                return false;
            }
            o.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--precision") {
            if (!value(v)) return false;
            if (v == "32") o.precision = Precision::Float32;
            else if (v == "64") o.precision = Precision::Float64;
            else {
                error = "--precision is 32 or 64, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--rate") {
            if (!value(v)) return false;
            if (!ParseDouble(v, o.rate) || !(o.rate >= 1 && o.rate <= 1e6)) {
                error = "--rate wants a sample rate in Hz, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--param") {
            if (!value(v)) return false;
            ParameterSetting s;
            if (!SplitSetting(v, s.key, s.value)) {
                error = "--param wants KEY=VALUE, not \"" + v + "\"";
                return false;
            }
            o.parameters.push_back(s);
        } else if (a == "--automate") {
            if (!value(v)) return false;
            AutomationSetting s;
            std::string when;
            const std::size_t at = v.find('@');
            if (at == std::string::npos || at == 0 || !SplitSetting(v.substr(at + 1), when, s.value) ||
                !ParseDouble(when, s.seconds) || !(s.seconds >= 0)) {
                error = "--automate wants KEY@SECONDS=VALUE, not \"" + v + "\"";
                return false;
            }
            s.key = v.substr(0, at);
            o.automation.push_back(s);
        } else if (a == "--load-state") {
            if (!value(o.loadState)) return false;
        } else if (a == "--save-state") {
            if (!value(o.saveState)) return false;
        } else if (a == "--format") {
            if (!value(v)) return false;
            if (!ParseSampleFormat(v, o.format)) {
                error = "--format is pcm16, pcm24, float or double, not \"" + v + "\"";
                return false;
            }
        } else if (const int taken = ParsePresetOption(args, i, o.presets, error); taken != 0) {
            if (taken < 0) return false;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            error = "unknown option " + a;
            return false;
        } else {
            positional.push_back(a);
        }
    }
    // Combinations are checked after the loop, so the order of the options does not matter:
    // --screenshot may stand before --editor.
    if (o.list && o.editor) {
        error = "--list and --editor do not go together";
        return false;
    }
    if (!o.editor && (!o.screenshot.empty() || o.editorWidth > 0)) {
        error = "--screenshot and --editor-size go with --editor";
        return false;
    }
    if (o.reaperTrackColour >= 0 && !o.reaperTrack) {
        error = "--reaper-colour goes with --reaper-track";
        return false;
    }
    if (o.list && o.presets.Any()) {
        error = "--list and the preset options do not go together";
        return false;
    }
    // Preset options with the module alone make a run without audio. With three positional
    // arguments the same options go along with a render; with two and no --editor, the count below
    // does not fit and the command line is refused.
    o.presetsOnly = !o.list && !o.editor && o.presets.Any() && positional.size() == 1;
    const bool moduleOnly = o.list || o.editor || o.presetsOnly;
    const std::size_t want = moduleOnly ? 1 : 3;
    const bool editorPlays = o.editor && positional.size() == 2;
    if (positional.size() != want && !editorPlays) {
        error = o.list     ? "--list wants the module only"
                : o.editor ? "--editor wants the module and at most a sound file to play"
                           : "want MODULE INPUT.wav OUTPUT.wav";
        return false;
    }
    o.module = positional[0];
    if (editorPlays) o.play = positional[1];
    if (!moduleOnly) {
        o.input = positional[1];
        o.output = positional[2];
    }
    return true;
}

// Carries out parsed options and returns the exit code. The sound file is read first, so a bad one
// ends the run before any plug-in code is loaded.
int RunRender(const RenderOptions& o, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();

    AudioBuffer input;
    std::string error;
    const bool renders = !o.list && !o.editor && !o.presetsOnly;
    if (renders && !ReadAudioFile(o.input, input, &error)) {
        err << error << "\n";
        return 1;
    }
    if (renders && (input.ChannelCount() < 1 || input.ChannelCount() > 2)) {
        err << o.input << " has " << input.ChannelCount() << " channels; the plug-in takes mono or stereo\n";
        return 1;
    }
    // Only the rate is replaced, the samples are not resampled: 48000 frames last 1 s at 48000 Hz
    // but about 1.09 s at 44100 Hz.
    if (o.rate > 0) input.sampleRate = o.rate;

    // The host objects outlive the module object, which takes its context
    // back from the factory when it goes.
    HostContext context;
    ComponentHandler handler;
    ReaperHostStandIn reaper;
    if (o.reaperTrack) {
        ResetReaperTrack();
        ReaperTrack().name = o.reaperTrackName;
        ReaperTrack().trackNumber = o.reaperTrackNumber;
        if (o.reaperTrackColour >= 0) {
            const int c = o.reaperTrackColour;
            // Takes the bytes apart, FF8000 giving red 255, green 128 and blue 0. The added flag
            // bit keeps a chosen black apart from a plain 0.
            ReaperTrack().customColour =
                NativeColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF) | kReaperCustomColourBit;
        }
        // Offered before the module is loaded, so the interface is there from the plug-in's first
        // look at the context.
        context.Provide(kReaperHostInterfaceIid, &reaper);
    }
    PluginModule module(o.module);
    if (!module.Loaded()) {
        err << module.Error() << "\n";
        return 1;
    }
    module.SetHostContext(&context);
    const std::vector<ClassInfo> classes = module.Classes();
    const ClassInfo* cls = module.FindClass(classes, kVstAudioEffectClass);
    if (!cls) {
        // With --list the classes are still printed, although the run then fails.
        if (o.list) PrintList(module, classes, nullptr, out);
        err << "the module offers no audio effect class\n";
        return 1;
    }
    // Declared after the module and the host objects, so it is destroyed before them and its
    // teardown can still use them.
    std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, *cls, context, &handler, &error);
    if (!instance) {
        err << error << "\n";
        return 1;
    }
    if (o.list) {
        PrintList(module, classes, instance.get(), out);
        return 0;
    }

    if (!o.loadState.empty()) {
        std::vector<std::uint8_t> bytes;
        if (!ReadBytes(o.loadState, bytes)) {
            err << "cannot read the state file " << o.loadState << "\n";
            return 1;
        }
        // A state the plug-in complains about only brings a warning and the run goes on, whereas
        // an unreadable file above ends it.
        if (instance->SetState(bytes) != kResultOk)
            err << "warning: the plug-in reported a problem with the state in " << o.loadState << "\n";
    }

    // Comes after the state and before the --param settings, so where they touch the same value
    // the preset replaces the state and a --param replaces both.
    if (!RunPresetLoad(*instance, o.presets, out, err)) return 1;

    // A setting's parameter and normalised value; false (explained on err)
    // when the key names no parameter or the parameter refuses the value.
    auto resolve = [&](const std::string& key, const std::string& value, AutomationPoint& point) {
        const auto id = instance->FindParameter(key);
        if (!id) {
            err << "no parameter \"" << key << "\"\n";
            return false;
        }
        point.id = *id;
        if (!ResolveValue(*instance, *id, value, point.normalized)) {
            err << "parameter \"" << key << "\" does not take \"" << value << "\"\n";
            return false;
        }
        return true;
    };
    std::vector<AutomationPoint> points;
    for (const ParameterSetting& s : o.parameters) {
        AutomationPoint p;
        if (!resolve(s.key, s.value, p)) return 1;
        // Applied at once, so it is in place for the preset saving below and for the editor. The
        // same point is also kept for the render, ahead of those from --automate.
        instance->SetNormalized(p.id, p.normalized);
        points.push_back(p);
    }
    if (!RunPresetSaveAndList(*instance, o.presets, out, err)) return 1;
    if (o.presetsOnly) {
        // A preset-only run returns here and never reaches the saving after the render, so
        // --save-state has to be served on its own.
        if (!o.saveState.empty()) {
            tresult r = kResultOk;
            const std::vector<std::uint8_t> state = instance->GetState(&r);
            if (r != kResultOk || !WriteBytes(o.saveState, state)) {
                err << "cannot save the state to " << o.saveState << "\n";
                return 1;
            }
        }
        return 0;
    }
    if (o.editor) {
        AudioBuffer play;
        if (!o.play.empty()) {
            if (!ReadAudioFile(o.play, play, &error)) {
                err << error << "\n";
                return 1;
            }
            if (play.ChannelCount() < 1 || play.ChannelCount() > 2 || play.Frames() == 0) {
                err << o.play << " holds no mono or stereo sound\n";
                return 1;
            }
            if (o.rate > 0) play.sampleRate = o.rate;
        }
        // A null pointer stands for no sound to play. `play` is declared outside the inner block
        // so that it lives until RunEditor returns.
        return RunEditor(*instance, o, o.play.empty() ? nullptr : &play, out, err);
    }
    // Resolved only for a render: an editor or preset-only run has returned by now and does not
    // report a bad --automate key.
    for (const AutomationSetting& s : o.automation) {
        AutomationPoint p;
        if (!resolve(s.key, s.value, p)) return 1;
        // Seconds become a frame at the rate in use, including one set by --rate: 1.5 s is frame
        // 72000 at 48000 Hz and 66150 at 44100 Hz.
        p.frame = static_cast<std::int64_t>(std::llround(s.seconds * input.sampleRate));
        points.push_back(p);
    }

    const int channels = static_cast<int>(input.ChannelCount());
    if (!instance->Start(input.sampleRate, o.block, SymbolicSampleSize(o.precision), channels, &error)) {
        err << error << "\n";
        return 1;
    }
    ProcessDriver driver(*instance, channels, o.block, o.precision, input.sampleRate);
    // A plug-in that shows readouts (Quelmar) is polled every 20 ms of audio,
    // as its editor would be.
    ReadoutTrack readouts;
    const bool hasReadouts = QueryReadouts(*instance).has_value();
    if (hasReadouts) {
        // At 48000 Hz this is 960 frames. The lower limit of 1 is needed for tiny rates: 10 Hz
        // would round to 0, and the loop that moves `next` on would never end.
        const std::int64_t every = std::max<std::int64_t>(1, std::llround(input.sampleRate * 0.02));
        std::int64_t next = every;
        // `next` is the callback's own copy, kept between calls by `mutable`, while `readouts` and
        // `instance` are referred to and must outlive the render.
        driver.SetAfterBlock([&readouts, &instance, every, next](std::int64_t position) mutable {
            // With blocks of 512 and a step of 960, position 512 is passed over, 1024 is polled
            // and moves `next` to 1920, and 2048 is polled next. A block longer than the step gets
            // one poll, not several.
            if (position < next) return;
            while (next <= position) next += every;
            if (auto r = QueryReadouts(*instance)) readouts.Add(*r);
        });
    }
    // The same seed and --block value are handed over on each run, so a random sequence can be
    // asked for again.
    BlockSizes sizes = o.randomBlocks ? BlockSizes::Random(o.block, o.seed) : BlockSizes::Fixed(o.block);
    AudioBuffer output;
    const RenderTiming timing = driver.Render(input, output, sizes, points);
    instance->Stop();
    // An error from process() is only a warning here; the output is still written and examined.
    if (timing.firstError != kResultOk) err << "warning: process() answered " << timing.firstError << "\n";

    if (!o.saveState.empty()) {
        tresult r = kResultOk;
        const std::vector<std::uint8_t> state = instance->GetState(&r);
        if (r != kResultOk || !WriteBytes(o.saveState, state)) {
            err << "cannot save the state to " << o.saveState << "\n";
            return 1;
        }
    }
    if (!WriteAudioFile(o.output, output, o.format, &error)) {
        err << error << "\n";
        return 1;
    }
    const RenderStats stats = Analyse(input, output);
    // Counts from the start of RunRender, so it includes loading the module and reading and
    // writing files as well as the processing.
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    if (!o.quiet) {
        out << "input     " << o.input << "\noutput    " << o.output << "\n" << FormatSummary(stats, timing, wall);
        if (hasReadouts) out << FormatReadouts(readouts, QueryModelStatus(*instance).value_or(""));
    }
    // Tested outside the summary, so --quiet does not hide a bad result. The output file has been
    // written by then and stays on disk.
    if (stats.nonFiniteOutput > 0 || stats.outputAboveCeiling > 0) {
        err << "the output broke the ceiling or holds non-finite samples\n";
        return 1;
    }
    return 0;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Looks through the arguments before any parsing, so --help works beside mistakes elsewhere on
    // the line, and even where it would have been taken as another option's value.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            out << Usage();
            return 0;
        }
    }
    RenderOptions options;
    std::string error;
    if (!ParseCommandLine(args, options, error)) {
        err << "quelmar-host: " << error << "\n" << Usage();
        return 2;
    }
    return RunRender(options, out, err);
}

}  // namespace morvelt::testhost
