// The diagnostic log's file layer on Windows: files opened exclusively with
// CreateFileW, written as text (each LF as CR LF, the platform's line end)
// through a C run-time descriptor on the handle.
#include "services/diagnostic_log.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "services/file_helpers.h"

namespace morvelt {

namespace fs = std::filesystem;

namespace {

// How many taken names a new file skips before the row is given up.
constexpr int kNameAttempts = 64;

bool WriteAll(int fd, const std::string& text) noexcept {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
        const int n = ::_write(fd, data, chunk);
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Text mode: each LF written as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string FileName(std::uint32_t instance, std::uint64_t sequence) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "00000000-000000";
    if (::localtime_s(&local, &now) == 0) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "-i%u-%03llu", static_cast<unsigned>(instance),
                  static_cast<unsigned long long>(sequence));
    return std::string("vellan-") + stamp + numbers + ".csv";
}

}  // namespace

void DiagnosticLog::CloseFile() noexcept {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
    bytesWritten_ = 0;
}

bool DiagnosticLog::OpenNextFile(const fs::path& folder) {
    if (folder.empty() || !CreateFolders(folder)) return false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path path = folder / FileName(instanceNumber_, sequence_);
        // Exclusive: a file of that name may belong to another process that
        // is still filling it.
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
            ++sequence_;  // taken: try the next number
            continue;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(path.c_str());
            return false;
        }
        const std::string header = WithCrLf(std::string(kDiagnosticCsvHeader) + "\n");
        if (!WriteAll(fd, header)) {
            // A file we cannot even start (a full disk) is not kept.
            ::_close(fd);
            DeleteFileW(path.c_str());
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
        const std::string row = WithCrLf(FormatDiagnosticRow(event));
        if (!WriteAll(fd_, row)) {
            // Take back a torn row, then close: the next row starts a new
            // file instead of failing on this one for ever.
            if (::_chsize_s(fd_, static_cast<long long>(bytesWritten_)) != 0) {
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
