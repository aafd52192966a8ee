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

namespace morvelt {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> gLogCounter{0};

// How many taken names a new file skips before the row is given up.
constexpr int kNameAttempts = 64;

bool WriteAll(int fd, const std::string& text) noexcept {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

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

DiagnosticLog::DiagnosticLog() noexcept : instanceNumber_(gLogCounter.fetch_add(1)) {}

DiagnosticLog::DiagnosticLog(fs::path folder, const std::atomic<bool>& enabled) : DiagnosticLog() {
    LaunchWriter(std::move(folder), enabled);
}

DiagnosticLog::~DiagnosticLog() {
    StopWriter();
    CloseFile();
}

void DiagnosticLog::Push(const DiagnosticEvent& event) noexcept {
    if (!ring_.Push(event)) dropped_.fetch_add(1, std::memory_order_relaxed);
}

void DiagnosticLog::LaunchWriter(fs::path folder, const std::atomic<bool>& enabled) {
    folder_ = std::move(folder);
    enabled_ = &enabled;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopping_ = false;
    }
    writer_ = std::thread([this] { WriterLoop(); });
}

bool DiagnosticLog::StartWriter(fs::path folder, const std::atomic<bool>& enabled) noexcept {
    if (writer_.joinable()) return false;
    try {
        LaunchWriter(std::move(folder), enabled);
        return true;
    } catch (...) {
        return false;
    }
}

void DiagnosticLog::StopWriter() noexcept {
    if (!writer_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    try {
        writer_.join();
    } catch (...) {
        writer_.detach();
    }
}

void DiagnosticLog::WriterLoop() noexcept {
    try {
        std::unique_lock<std::mutex> lock(wakeMutex_);
        for (;;) {
            const bool last = stopping_;
            lock.unlock();
            if (enabled_->load(std::memory_order_relaxed)) Drain(folder_);
            lock.lock();
            if (last) break;
            wake_.wait_for(lock, kWriterPeriod, [this] { return stopping_; });
        }
    } catch (...) {
        // Nothing may leave the thread; the log stops writing.
    }
}

void DiagnosticLog::SetLimits(std::uint64_t maxFileBytes, std::uint64_t maxFiles) noexcept {
    maxFileBytes_ = maxFileBytes;
    maxFiles_ = maxFiles;
}

std::size_t DiagnosticLog::Drain(const fs::path& folder) noexcept {
    std::size_t taken = 0;
    DiagnosticEvent event;
    while (ring_.Pop(event)) {
        WriteRow(folder, event);
        ++taken;
    }
    return taken;
}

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

void DiagnosticLog::PruneFiles() noexcept {
    try {
        // The file just opened is the newest and always stays.
        while (files_.size() > std::max<std::uint64_t>(1, maxFiles_)) {
            std::error_code ignored;
            fs::remove(files_.front(), ignored);
            files_.erase(files_.begin());
        }
    } catch (...) {
    }
}

}  // namespace morvelt
