#include "services/diagnostic_event.h"

#include <locale>
#include <sstream>

namespace morvelt {

const char* const kDiagnosticCsvHeader =
    "block,transport,playhead_seconds,event,frequency_hz,notch_depth_db,reduction_db,bleed_explained_db,"
    "notch_count,bleed_amount,feedback_amount,input_gain_db,output_gain_db,ceiling_reduction_db,candidate_hz,"
    "prominence_db,growth_db,window_rms,frames,directionality,loud,prominent,growing,isolated,"
    "notch0_hz,notch0_db,notch1_hz,notch1_db,notch2_hz,notch2_db,notch3_hz,notch3_db,dropped";

const char* DiagnosticEventText(std::uint8_t code) noexcept {
    switch (static_cast<DiagnosticEventCode>(code)) {
        case DiagnosticEventCode::Engaged: return "engaged";
        case DiagnosticEventCode::Released: return "released";
        case DiagnosticEventCode::Retuned: return "retuned";
        case DiagnosticEventCode::Status: return "status";
    }
    return "unknown";
}

std::string FormatDiagnosticRow(const DiagnosticEvent& e) {
    std::ostringstream row;
    row.imbue(std::locale::classic());
    row.setf(std::ios::fixed, std::ios::floatfield);
    row.precision(4);
    const auto flag = [](std::uint8_t v) { return v != 0 ? 1 : 0; };
    const auto real = [](float v) { return static_cast<double>(v); };
    row << e.block << ',' << flag(e.transport) << ',' << e.playheadSeconds << ',' << DiagnosticEventText(e.event)
        << ',' << real(e.frequencyHz) << ',' << real(e.notchDepthDb) << ',' << real(e.reductionDb) << ','
        << real(e.bleedExplainedDb) << ',' << e.notchCount << ',' << real(e.bleedAmount) << ','
        << real(e.feedbackAmount) << ',' << real(e.inputGainDb) << ',' << real(e.outputGainDb) << ','
        << real(e.ceilingReductionDb) << ',' << real(e.candidateHz) << ',' << real(e.prominenceDb) << ','
        << real(e.growthDb) << ',' << real(e.windowRms) << ',' << e.frames << ',' << real(e.directionality) << ','
        << flag(e.loud) << ',' << flag(e.prominent) << ',' << flag(e.growing) << ',' << flag(e.isolated);
    for (int i = 0; i < 4; ++i) row << ',' << real(e.notchHz[i]) << ',' << real(e.notchDb[i]);
    row << ',' << e.dropped << '\n';
    return std::move(row).str();
}

}  // namespace morvelt
