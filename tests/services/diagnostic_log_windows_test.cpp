// The diagnostic log's files on Windows: CSV text with CR LF line ends,
// sizes counted as written, rotation and pruning of its own files.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "services/diagnostic_event.h"
#include "services/diagnostic_log.h"
#include "support/scratch.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every line ends with CR LF, and no LF stands alone.
bool AllLinesCrLf(const std::string& text) {
    if (text.empty() || text.back() != '\n') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    }
    return true;
}

TEST(DiagnosticLogWindows, RowsAreCsvTextWithCrLfAndFilesRotateAtTheirSize) {
    const fs::path root = testing::MakeScratchFolder("quelmar-log");
    ASSERT_FALSE(root.empty());
    const fs::path folder = root / "logs";
    {
        DiagnosticLog log;
        const std::string header = std::string(kDiagnosticCsvHeader) + "\r\n";
        DiagnosticEvent e;
        e.block = 7;
        const std::string row = FormatDiagnosticRow(e);
        // Room for the header and two rows (as written, CR LF counted): the
        // third row opens a second file.
        log.SetLimits(header.size() + 2 * (row.size() + 1), 2);
        for (int i = 0; i < 7; ++i) log.WriteRow(folder, e);
        ASSERT_EQ(log.Files().size(), 2u);  // four files made, the oldest two pruned
        const std::string text = Bytes(log.Files().back());
        EXPECT_TRUE(AllLinesCrLf(text));
        EXPECT_EQ(text.rfind(header, 0), 0u);
        EXPECT_EQ(text.size(), header.size() + row.size() + 1);  // the seventh row alone
        const std::string full = Bytes(log.Files().front());
        EXPECT_EQ(full.size(), header.size() + 2 * (row.size() + 1));
        int files = 0;
        for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 2);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace morvelt
