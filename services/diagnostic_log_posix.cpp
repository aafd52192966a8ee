#include "services/diagnostic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>

#include "services/file_helpers.h"
#include "services/platform/posix_write.h"

namespace morvelt {

namespace fs = std::filesystem;

namespace {

// How many taken names a new file skips before the row is given up.
constexpr int kNameAttempts = 64;

using platform::WriteAll;

std::string FileName(std::uint32_t instance, std::uint64_t sequence) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "00000000-000000";
    if (::localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "-i%u-%03llu", static_cast<unsigned>(instance),
                  static_cast<unsigned long long>(sequence));
    return std::string("vellan-") + stamp + numbers + ".csv";
}

}  // namespace

void DiagnosticLog::CloseFile() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    bytesWritten_ = 0;
}

bool DiagnosticLog::OpenNextFile(const fs::path& folder) {
    if (folder.empty() || !CreateFolders(folder)) return false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path path = folder / FileName(instanceNumber_, sequence_);
        // Exclusive: a file of that name may belong to another process that
        // is still filling it.
        int fd;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno != EEXIST) return false;
            ++sequence_;  // taken: try the next number
            continue;
        }
        const std::string header = std::string(kDiagnosticCsvHeader) + "\n";
        if (!WriteAll(fd, header)) {
            // A file we cannot even start (a full disk) is not kept.
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        fd_ = fd;
        bytesWritten_ = header.size();
        currentPath_ = path;
        ++sequence_;
        files_.push_back(path);
        PruneFiles();
        return true;
    }
    return false;
}

void DiagnosticLog::WriteRow(const fs::path& folder, const DiagnosticEvent& event) noexcept {
    try {
        if (fd_ >= 0 && bytesWritten_ >= maxFileBytes_) CloseFile();
        if (fd_ < 0 && !OpenNextFile(folder)) return;
        const std::string row = FormatDiagnosticRow(event);
        if (!WriteAll(fd_, row)) {
            // Take back a torn row, then close: the next row starts a new
            // file instead of failing on this one for ever.
            if (::ftruncate(fd_, static_cast<off_t>(bytesWritten_)) != 0) {
                // The file keeps its partial last line.
            }
            CloseFile();
            return;
        }
        bytesWritten_ += row.size();
    } catch (...) {
        // The row is lost.
    }
}

}  // namespace morvelt
