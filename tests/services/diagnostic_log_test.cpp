/*
 * Checks the diagnostic log from the text of one CSV row, through the ring that Push fills and
 * TakeNext empties, to the files that WriteRow opens, rotates and prunes. The file tests call
 * WriteRow on a log without a writer thread, so each result is on disk when the call returns. The
 * writer tests instead hand the log a folder and an atomic flag, push events and count the rows
 * that arrive. The block number identifies an event all the way: as the first column, it shows
 * order, loss and the start of each file.
 */
#include "services/diagnostic_log.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <locale>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace morvelt {
namespace {

namespace fs = std::filesystem;
using testing::ModeOf;
using testing::ReadText;
using testing::ScopedUmask;
using testing::ScratchFolder;
using testing::WriteText;

// The header as it stands on disk, line end included. The size limits below are byte counts, so
// the newline has to be part of the sum.
const std::string kHeaderLine = std::string(kDiagnosticCsvHeader) + "\n";

// A newline at the very end adds no empty line, so a header and two rows give three entries. A
// last line without its newline counts too, so this alone can't reveal a torn row.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Plain split with no quoting. If the row still has its newline, the last value keeps it, so the
// tests compare columns by index and leave the last one alone.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> values;
    std::istringstream in(line);
    for (std::string v; std::getline(in, v, ',');) values.push_back(v);
    return values;
}

// Takes every entry, whatever its extension, so a stray file shows up in the counts. Sorting is
// needed because directory order is unspecified, and the result is compared with log.Files()
// element by element.
std::vector<fs::path> CsvFilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The other fields keep their defaults, so the length of the row depends only on the digits of the
// block number. The size sums in the rotation and full-disk tests rest on that.
DiagnosticEvent NumberedEvent(std::uint64_t block) {
    DiagnosticEvent e;
    e.block = block;
    e.frequencyHz = 1000.0f;
    return e;
}

// Builds the same local-time stamp as the file names carry, such as 20200101-000000: 15 characters
// and the terminator, well within the buffer.
std::string LocalStamp(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

TEST(DiagnosticRow, HeaderAndRowFollowTheColumnOrder) {
    const std::vector<std::string> header = Split(kDiagnosticCsvHeader);
    // 24 columns come before the notches, four notches take a Hz and a dB column each (24 to 31),
    // and dropped is the last: 24 + 8 + 1 = 33.
    ASSERT_EQ(header.size(), 33u);
    EXPECT_EQ(header[18], "frames");
    EXPECT_EQ(header[19], "directionality");
    EXPECT_EQ(header[24], "notch0_hz");
    EXPECT_EQ(header[31], "notch3_db");
    EXPECT_EQ(header[32], "dropped");

    DiagnosticEvent e;
    e.playheadSeconds = 12.25;
    e.block = 18446744073709551615ull;
    // Flags come out as 0 or 1, not as their value: transport 7 and growing 2 both print 1.
    e.transport = 7;
    e.frequencyHz = 1000.0f;
    e.notchDepthDb = 0.5f;
    e.reductionDb = -3.25f;
    e.bleedExplainedDb = 0.0f;
    e.notchCount = 2;
    e.event = static_cast<std::uint8_t>(DiagnosticEventCode::Engaged);
    e.bleedAmount = 0.75f;
    e.feedbackAmount = 1.0f;
    e.inputGainDb = -6.0f;
    e.outputGainDb = 1.5f;
    e.ceilingReductionDb = -0.125f;
    e.candidateHz = 2000.0f;
    e.prominenceDb = 20.0f;
    e.growthDb = 3.0f;
    e.windowRms = 0.0625f;
    e.directionality = 0.875f;
    e.frames = 65;  // 'A' if it were streamed as a character
    e.loud = 1;
    e.prominent = 0;
    e.growing = 2;
    e.isolated = 0;
    e.notchHz[0] = 1000.0f;
    e.notchDb[0] = 12.0f;
    // Slot 3 is filled although notchCount is 2. The row still shows it, and prints zeros for
    // slots 1 and 2, so the number of columns doesn't vary with the count.
    e.notchHz[3] = 440.0f;
    // Exactly halfway between 0.0312 and 0.0313. The expected text has 0.0312, the tie rounded to
    // the even digit.
    e.notchDb[3] = 0.03125f;
    e.dropped = 3;
    EXPECT_EQ(FormatDiagnosticRow(e),
              "18446744073709551615,1,12.2500,engaged,1000.0000,0.5000,-3.2500,0.0000,2,0.7500,1.0000,-6.0000,"
              "1.5000,-0.1250,2000.0000,20.0000,3.0000,0.0625,65,0.8750,1,0,1,0,1000.0000,12.0000,0.0000,0.0000,"
              "0.0000,0.0000,440.0000,0.0312,3\n");
}

TEST(DiagnosticRow, EventTextsIncludingUnknown) {
    // Codes 0 to 3 have names; 7 and 255 stand for the values beyond them, which must give a text
    // and not an out-of-range lookup.
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "engaged"}, {1, "released"}, {2, "retuned"}, {3, "status"}, {7, "unknown"}, {255, "unknown"}};
    for (const auto& [code, text] : cases) {
        EXPECT_STREQ(DiagnosticEventText(code), text);
        DiagnosticEvent e;
        e.event = code;
        EXPECT_EQ(Split(FormatDiagnosticRow(e))[3], text);
    }
    EXPECT_EQ(DiagnosticEvent{}.event, static_cast<std::uint8_t>(DiagnosticEventCode::Status));
}

// A locale with a decimal comma and digit grouping, as many users have.
struct CommaNumbers : std::numpunct<char> {
    // A decimal comma would also break the CSV: 12345,5000 reads as two columns.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3, not the digit: groups of three, so 1234567 would print as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(DiagnosticRow, NumbersIgnoreTheUsersLocale) {
    // The new locale takes ownership of the facet. The global locale is put back right after the
    // row is made, before an ASSERT can leave the test early and pass the setting on to later
    // tests.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    DiagnosticEvent e;
    e.block = 1234567;
    e.frequencyHz = 12345.5f;
    const std::string row = FormatDiagnosticRow(e);
    std::locale::global(old);
    const std::vector<std::string> values = Split(row);
    ASSERT_EQ(values.size(), 33u);
    EXPECT_EQ(values[0], "1234567");
    EXPECT_EQ(values[4], "12345.5000");
}

// A full ring refuses the new event and keeps the old ones: 512 and 513 are counted as dropped,
// and 1 to 511 come out in order. Taking events makes room but doesn't reset the count, which is
// still 2 at the end.
TEST(DiagnosticLogRing, HoldsFiveHundredElevenAndCountsWhatItDrops) {
    DiagnosticLog log;
    for (std::uint64_t i = 1; i <= 511; ++i) log.Push(NumberedEvent(i));
    EXPECT_EQ(log.Dropped(), 0u);
    log.Push(NumberedEvent(512));
    EXPECT_EQ(log.Dropped(), 1u);
    log.Push(NumberedEvent(513));
    EXPECT_EQ(log.Dropped(), 2u);

    DiagnosticEvent e;
    for (std::uint64_t i = 1; i <= 511; ++i) {
        ASSERT_TRUE(log.TakeNext(e));
        EXPECT_EQ(e.block, i);
    }
    EXPECT_FALSE(log.TakeNext(e));
    log.Push(NumberedEvent(600));  // room again
    ASSERT_TRUE(log.TakeNext(e));
    EXPECT_EQ(e.block, 600u);
    EXPECT_EQ(log.Dropped(), 2u);
}

TEST(DiagnosticLogRing, InstanceNumbersCountUpPerProcess) {
    DiagnosticLog a;
    DiagnosticLog b;
    // Only the difference is fixed, since logs made by earlier tests in the same process have
    // already used up numbers.
    EXPECT_EQ(b.InstanceNumber(), a.InstanceNumber() + 1);
}

TEST(DiagnosticLogFiles, TheFirstRowCreatesTheFolderAndAFileWithTheHeader) {
    ScratchFolder dir;
    // With this mask a folder made with default permissions would be 0755, so the 0700 checked
    // below must come from the log itself.
    ScopedUmask umask(022);
    const fs::path folder = dir / "Quelmar" / "logs";
    DiagnosticLog log;
    // The second may turn while the row is written, so the stamp is taken on both sides and the
    // file name may match either.
    const std::string before = LocalStamp(std::time(nullptr));
    log.WriteRow(folder, NumberedEvent(1));
    const std::string after = LocalStamp(std::time(nullptr));
    EXPECT_EQ(ModeOf(dir / "Quelmar"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);

    const std::vector<fs::path> files = CsvFilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(log.Files(), files);
    // Needs to be a variable: the match results point into this string and are read after the
    // call.
    const std::string name = files[0].filename().string();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(vellan-(\d{8}-\d{6})-i(\d+)-000\.csv)"))) << name;
    EXPECT_TRUE(m[1] == before || m[1] == after) << name;
    EXPECT_EQ(m[2], std::to_string(log.InstanceNumber()));

    log.WriteRow(folder, NumberedEvent(2));
    // The log still has the file open here, so both rows must have reached it by the time WriteRow
    // returned.
    const std::vector<std::string> lines = Lines(*ReadText(files[0]));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kDiagnosticCsvHeader);
    EXPECT_EQ(lines[1] + "\n", FormatDiagnosticRow(NumberedEvent(1)));
    EXPECT_EQ(Split(lines[2])[0], "2");
    EXPECT_EQ(ModeOf(files[0]), 0644u);
}

TEST(DiagnosticLogFiles, RotatesAtTheSizeLimitAndKeepsItsFourNewestFiles) {
    ScratchFolder dir;
    WriteText(dir / "vellan-20200101-000000-i999-000.csv", "another instance's log\n");
    // Block numbers of three digits: every row has the same length.
    const std::size_t rowBytes = FormatDiagnosticRow(NumberedEvent(100)).size();
    // The limit is met exactly by the header and rows 101 to 103. Row 104 then finds the file at
    // its limit and goes to the next one.
    const std::uint64_t limit = kHeaderLine.size() + 3 * rowBytes;  // exactly three rows fit
    DiagnosticLog log;
    log.SetLimits(limit, 4);

    std::vector<fs::path> opened;
    // Blocks 101 to 124 are 24 rows, three to a file, which makes eight files; with a limit of
    // four, the first four are gone at the end.
    for (std::uint64_t block = 101; block <= 100 + 4 * 6; ++block) {
        log.WriteRow(dir.path(), NumberedEvent(block));
        // Notes each path once, when it changes, so opened lists the files in the order of their
        // sequence numbers, including those deleted later.
        if (opened.empty() || opened.back() != log.CurrentPath()) opened.push_back(log.CurrentPath());
        // Never more than four of ours on disk.
        EXPECT_LE(log.Files().size(), 4u);
    }
    // A file is closed at the first row after it reached the limit, so each
    // holds the header and three rows; the fourth row opens the next file.
    ASSERT_EQ(opened.size(), 8u);
    for (std::size_t i = 0; i < opened.size(); ++i) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-%03d.csv", static_cast<int>(i));
        EXPECT_TRUE(opened[i].filename().string().ends_with(suffix)) << opened[i];
        EXPECT_EQ(fs::exists(opened[i]), i >= 4) << opened[i];
    }
    EXPECT_EQ(log.Files(), std::vector<fs::path>(opened.begin() + 4, opened.end()));
    for (std::size_t i = 4; i < opened.size(); ++i) {
        const std::vector<std::string> lines = Lines(*ReadText(opened[i]));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], kDiagnosticCsvHeader);
        // File i starts after 3 * i earlier rows: file 4 begins with block 113.
        EXPECT_EQ(Split(lines[1])[0], std::to_string(100 + 3 * i + 1));
        EXPECT_EQ(fs::file_size(opened[i]), limit);
    }
    // The foreign file is the oldest by its stamp, yet it is neither pruned nor listed in Files(),
    // since it carries another instance number.
    EXPECT_EQ(ReadText(dir / "vellan-20200101-000000-i999-000.csv"), "another instance's log\n");
}

TEST(DiagnosticLogFiles, ANameAnotherWriterHoldsIsSkippedNotTruncated) {
    ScratchFolder dir;
    DiagnosticLog log;
    // Whatever second the first row falls in, its name for sequence 000 is
    // already taken by a file that another process is still writing.
    std::vector<fs::path> foreign;
    const std::time_t now = std::time(nullptr);
    // Covers the current second and the next three, in case the test is slow to reach WriteRow.
    for (std::time_t t = now; t <= now + 3; ++t) {
        foreign.push_back(dir / ("vellan-" + LocalStamp(t) + "-i" + std::to_string(log.InstanceNumber()) + "-000.csv"));
        WriteText(foreign.back(), "someone else's rows\n");
    }
    log.WriteRow(dir.path(), NumberedEvent(1));
    for (const fs::path& p : foreign) EXPECT_EQ(ReadText(p), "someone else's rows\n") << p;
    ASSERT_EQ(log.Files().size(), 1u);
    EXPECT_TRUE(log.CurrentPath().filename().string().ends_with("-001.csv")) << log.CurrentPath();
    EXPECT_EQ(Lines(*ReadText(log.CurrentPath())).size(), 2u);
}

TEST(DiagnosticLogFiles, NoFolderMeansNoFileAndNothingRaised) {
    ScratchFolder dir;
    DiagnosticLog log;
    // An empty path stands for no folder at all. The row is given up without an exception.
    log.WriteRow({}, NumberedEvent(1));
    EXPECT_FALSE(log.FileOpen());
    WriteText(dir / "logs", "a file where the folder should be");
    log.WriteRow(dir / "logs", NumberedEvent(2));
    EXPECT_FALSE(log.FileOpen());
    EXPECT_TRUE(log.Files().empty());
    // The folder appears: the next row writes, still with sequence 000.
    fs::remove(dir / "logs");
    log.WriteRow(dir / "logs", NumberedEvent(3));
    ASSERT_EQ(log.Files().size(), 1u);
    EXPECT_TRUE(log.CurrentPath().filename().string().ends_with("-000.csv"));
}

// A file-size limit makes writes fail as a full disk does (EFBIG instead of
// ENOSPC), for this process only.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit
        // is lowered; a write past the limit then returns an error instead.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit now = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() {
        // The limit goes first: with the old handler back while the limit still held, a long write
        // could kill the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

TEST(DiagnosticLogFiles, AFailingWriteLosesOnlyItsRowAndTheLogRecovers) {
    ScratchFolder dir;
    const std::size_t rowBytes = FormatDiagnosticRow(NumberedEvent(1)).size();
    DiagnosticLog log;
    {
        // Room for the header and two and a half rows per file.
        FileSizeLimit full(kHeaderLine.size() + 2 * rowBytes + rowBytes / 2);
        // Row 3 has room for only half its bytes, so some of it may land before the write fails.
        // That part must be cut off again, or the file would end in a torn row.
        for (std::uint64_t block = 1; block <= 6; ++block) log.WriteRow(dir.path(), NumberedEvent(block));
    }
    // Rows 1-2 fill the first file, row 3 fails (and is taken back whole),
    // rows 4-5 go to a fresh file, row 6 fails again.
    const std::vector<fs::path> files = log.Files();
    ASSERT_EQ(files.size(), 2u);
    const std::vector<std::string> first = Lines(*ReadText(files[0]));
    const std::vector<std::string> second = Lines(*ReadText(files[1]));
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], kDiagnosticCsvHeader);
    EXPECT_EQ(Split(first[2])[0], "2");
    EXPECT_EQ(Split(second[1])[0], "4");
    EXPECT_EQ(Split(second[2])[0], "5");
    for (const fs::path& f : files) EXPECT_EQ(ReadText(f)->back(), '\n');  // no torn row

    // Once there is room again, rows are written as before.
    log.WriteRow(dir.path(), NumberedEvent(7));
    // Row 6 failed in the second file, so row 7 opens a third one rather than continuing there.
    ASSERT_EQ(log.Files().size(), 3u);
    EXPECT_EQ(Split(Lines(*ReadText(log.CurrentPath()))[1])[0], "7");
}

TEST(DiagnosticLogFiles, AFileThatCannotTakeItsHeaderIsNotKept) {
    ScratchFolder dir;
    DiagnosticLog log;
    {
        // Ten bytes are less than the header, so each of the two calls creates a file it can't
        // use. The sequence number is not used up either: row 3 still gets 000.
        FileSizeLimit full(10);
        log.WriteRow(dir.path(), NumberedEvent(1));
        log.WriteRow(dir.path(), NumberedEvent(2));
    }
    EXPECT_TRUE(CsvFilesIn(dir.path()).empty());
    EXPECT_TRUE(log.Files().empty());
    log.WriteRow(dir.path(), NumberedEvent(3));
    ASSERT_EQ(log.Files().size(), 1u);
    EXPECT_TRUE(log.CurrentPath().filename().string().ends_with("-000.csv"));
}

// Polls until pred holds or a few seconds passed.
template <typename Pred>
bool Eventually(Pred pred) {
    // 500 waits of 10 ms make about five seconds; the check after the loop covers a change during
    // the last wait.
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// Polled while the writer may not have created the folder yet, hence the 0 for a missing one. One
// line per file is taken off for its header.
std::size_t RowsIn(const fs::path& folder) {
    std::size_t rows = 0;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    for (const fs::path& f : CsvFilesIn(folder)) rows += Lines(ReadText(f).value_or("")).size() - 1;
    return rows;
}

TEST(DiagnosticLogWriter, DrainsOnlyWhileEnabledAndWritesWhatIsLeftWhenDestroyed) {
    ScratchFolder dir;
    const fs::path folder = dir / "logs";
    // The log follows later changes of this flag, so it is declared first and outlives the log.
    std::atomic<bool> enabled{false};
    auto log = std::make_unique<DiagnosticLog>(folder, enabled);
    ASSERT_TRUE(log->WriterRunning());

    for (std::uint64_t b = 1; b <= 5; ++b) log->Push(NumberedEvent(b));
    // Gives the writer time to do the wrong thing; with the flag off, not even the folder may
    // appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(folder));  // logging off: nothing drained

    enabled = true;
    EXPECT_TRUE(Eventually([&] { return RowsIn(folder) == 5; }));
    enabled = false;
    for (std::uint64_t b = 6; b <= 8; ++b) log->Push(NumberedEvent(b));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(RowsIn(folder), 5u);
    enabled = true;
    EXPECT_TRUE(Eventually([&] { return RowsIn(folder) == 8; }));

    // Pushed just before destruction: the writer takes them on its way out.
    for (std::uint64_t b = 9; b <= 300; ++b) log->Push(NumberedEvent(b));
    log.reset();
    // Blocks 9 to 300 are 292 events, which fit the ring even if the writer took none before the
    // reset, so no drop can excuse a missing row.
    EXPECT_EQ(RowsIn(folder), 300u);
    const std::vector<std::string> lines = Lines(*ReadText(CsvFilesIn(folder).front()));
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(Split(lines[i])[0], std::to_string(i));
}

TEST(DiagnosticLogWriter, StopsPromptlyAndOnlyOnce) {
    std::atomic<bool> enabled{true};
    DiagnosticLog log;
    ScratchFolder dir;
    ASSERT_TRUE(log.StartWriter(dir.path(), enabled));
    // A second start is refused while the first writer runs.
    EXPECT_FALSE(log.StartWriter(dir.path(), enabled));
    const auto start = std::chrono::steady_clock::now();
    log.StopWriter();
    // StopWriter must wake a writer that is waiting, not sit out a long pause.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(log.WriterRunning());
    log.StopWriter();
}

TEST(DiagnosticLogWriter, ProducerAndWriterTogetherLoseNothingButWhatIsCounted) {
    ScratchFolder dir;
    std::atomic<bool> enabled{true};
    std::uint64_t pushed = 0;
    std::uint64_t dropped = 0;
    {
        DiagnosticLog log(dir.path(), enabled);
        // Bursts faster than the writer drains, as a tiny block size would.
        for (int burst = 0; burst < 20; ++burst) {
            // 20 bursts of 200 make 4000 events, far more than the ring holds. Drops may happen
            // but needn't, so the test checks only the sum.
            for (int i = 0; i < 200; ++i) log.Push(NumberedEvent(++pushed));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Read after the last Push, when the count is final, and while the log still exists. The
        // rows are counted after the block, once the destructor has written what was left in the
        // ring.
        dropped = log.Dropped();
    }
    EXPECT_EQ(RowsIn(dir.path()) + dropped, pushed);
}

}  // namespace
}  // namespace morvelt
