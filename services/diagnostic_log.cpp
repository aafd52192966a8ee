// The diagnostic log's writer thread, its queue and its file rotation; the
// file layer (naming, opening, writing a row) is per platform
// (diagnostic_log_posix.cpp, diagnostic_log_windows.cpp).
#include "services/diagnostic_log.h"

#include <algorithm>
#include <system_error>

namespace morvelt {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> gLogCounter{0};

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
