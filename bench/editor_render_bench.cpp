// What a frame of the editor costs on the UI thread: the per-frame poll of
// every control, a full redraw of the test editor into an image at draw
// scales 1 and 2, measuring a text, and reading a typed number.
#include <cairo.h>

#include <benchmark/benchmark.h>

#include "controls/typed_value_entry.h"
#include "framework/graphics/cairo_canvas.h"
#include "framework/graphics/graphics.h"
#include "tools/editor-shot/demo_delegate.h"
#include "tools/editor-shot/demo_editor.h"

namespace {

using namespace morvelt;

// The UI object is given the address of params, so params must stay declared first: it is then
// built before ui and destroyed after it.
struct Editor {
    explicit Editor(float scale) : ui(&params, 542, 476, 60, scale) {
        demo::BuildDemoEditor(ui, params, demo::DemoEditorOptions{});
    }
    demo::DemoDelegate params;
    fw::Graphics ui;
};

void BM_FramePoll(benchmark::State& state) {
    Editor editor(1.f);
    fw::CairoImage image(editor.ui.WindowWidth(), editor.ui.WindowHeight());
    cairo_t* cr = cairo_create(image.Surface());
    {
        fw::CairoCanvas canvas(cr, editor.ui.Fonts(), 1.f);
        // Without this first draw the controls could still be dirty, and the loop would not time
        // the poll of an idle editor.
        editor.ui.Draw(canvas);  // nothing dirty afterwards
    }
    for (auto _ : state) benchmark::DoNotOptimize(editor.ui.OnFrame());
    cairo_destroy(cr);
    state.counters["controls"] = editor.ui.NControls();
}
BENCHMARK(BM_FramePoll);

void BM_FullRedraw(benchmark::State& state) {
    // Benchmark arguments are integers, so the scale is passed in percent: 200 becomes 2.0.
    const float scale = static_cast<float>(state.range(0)) / 100.f;
    Editor editor(scale);
    fw::CairoImage image(editor.ui.WindowWidth(), editor.ui.WindowHeight());
    cairo_t* cr = cairo_create(image.Surface());
    for (auto _ : state) {
        // The black fill and the canvas construction are inside the loop, so they count towards
        // the redraw time.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        fw::CairoCanvas canvas(cr, editor.ui.Fonts(), editor.ui.TotalScale());
        editor.ui.Draw(canvas);
        // Completes any pending drawing on the surface, so its cost falls within this iteration.
        cairo_surface_flush(image.Surface());
    }
    cairo_destroy(cr);
    state.counters["pixels"] = static_cast<double>(image.Width()) * image.Height();
}
BENCHMARK(BM_FullRedraw)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_MeasureText(benchmark::State& state) {
    Editor editor(1.f);
    const fw::TextStyle style(11.f, fw::Color(255, 250, 250, 250));
    for (auto _ : state) {
        // Rebuilt on each pass so that every call starts from the same 200 x 20 rectangle,
        // whatever the last one left in it.
        fw::Rect bounds(0, 0, 200, 20);
        benchmark::DoNotOptimize(editor.ui.MeasureText(style, "0.14.0 AVAILABLE", bounds));
    }
}
BENCHMARK(BM_MeasureText);

void BM_ParseTypedNumber(benchmark::State& state) {
    for (auto _ : state) {
        // The literal is split after the UTF-8 minus sign because a hex escape takes in every hex
        // digit that follows, and would swallow the 45. The input also has a decimal comma and a
        // unit.
        benchmark::DoNotOptimize(
            controls::ParseTypedNumber("\xE2\x88\x92"
                                       "45,25 dB",
                                       -80.0, 0.0, false));
    }
}
BENCHMARK(BM_ParseTypedNumber);

}  // namespace
