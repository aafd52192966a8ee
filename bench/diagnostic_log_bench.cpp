// The diagnostic log: the audio thread's Push and the block routine's
// capture, and the writer's row formatting and file append.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "framework/plugin_base.h"
#include "plugin/morvelt_defeedback.h"
#include "services/diagnostic_log.h"

namespace {

using morvelt::DiagnosticEvent;
using morvelt::DiagnosticLog;

void BM_DiagnosticPush(benchmark::State& state) {
    auto log = std::make_unique<DiagnosticLog>();
    DiagnosticEvent e;
    DiagnosticEvent taken;
    for (auto _ : state) {
        log->Push(e);
        log->TakeNext(taken);
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(BM_DiagnosticPush);

// One block's capture with logging on (a status row every block).
void BM_CaptureDiagnosticEvents(benchmark::State& state) {
    auto plugin = std::make_unique<morvelt::MorveltDeFeedback>(morvelt::fw::InstanceInfo{});
    plugin->diagnosticLog.StopWriter();
    plugin->SetProcessingSetup(48000.0, 4800);
    plugin->PrepareProcessing();
    plugin->loggingEnabled = true;
    DiagnosticEvent taken;
    for (auto _ : state) {
        plugin->CaptureDiagnosticEvents(-3.0f, 6.0f, 4800, 0.5f);
        while (plugin->diagnosticLog.TakeNext(taken)) {
        }
    }
}
BENCHMARK(BM_CaptureDiagnosticEvents);

void BM_FormatDiagnosticRow(benchmark::State& state) {
    DiagnosticEvent e;
    e.block = 123456;
    e.frequencyHz = 1234.5f;
    for (auto _ : state) benchmark::DoNotOptimize(morvelt::FormatDiagnosticRow(e));
}
BENCHMARK(BM_FormatDiagnosticRow);

// Appending one row to a file (a write call per row, as the log flushes).
void BM_DiagnosticWriteRow(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmar-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        DiagnosticLog log;
        DiagnosticEvent e;
        for (auto _ : state) log.WriteRow(pattern, e);
    }
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}
BENCHMARK(BM_DiagnosticWriteRow);

}  // namespace
