#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/spsc_queue.h"
#include "services/diagnostic_event.h"

namespace morvelt {

// Carries the diagnostic events of one plug-in instance from the audio thread
// to rotating CSV files.
//
// The audio thread pushes events into a fixed ring of 512 slots (one always
// empty); a full ring drops the event and counts it. A writer thread owned by
// the log is the ring's only consumer: every 20 ms, while the enabled flag it
// was given is set, it writes every pending event as one row of a CSV file in
// its folder. Files are named "vellan-" + local date and time
// ("%Y%m%d-%H%M%S") + "-i" + instance number + "-" + three-digit sequence +
// ".csv", are created exclusively (a name another writer holds is skipped),
// start with the header line, and are closed at the first row after they
// reached the size limit (16 MiB); the log keeps its own four newest files
// and deletes its older ones, never anyone else's. Every file error is
// swallowed: the row is lost and the next row tries again.
class DiagnosticLog {
public:
    static constexpr std::size_t kRingSlots = 512;
    static constexpr std::uint64_t kDefaultMaxFileBytes = 16u * 1024u * 1024u;
    static constexpr std::uint64_t kDefaultMaxFiles = 4;
    static constexpr std::chrono::milliseconds kWriterPeriod{20};

    // An empty log without a writer thread (the consumer side is then the
    // caller's: Drain or WriteRow from one thread).
    DiagnosticLog() noexcept;
    // An empty log whose writer drains into folder while enabled is set.
    // enabled must outlive the log. Throws what starting a thread throws
    // (std::system_error, std::bad_alloc), as any other member of an
    // instance that cannot be built.
    DiagnosticLog(std::filesystem::path folder, const std::atomic<bool>& enabled);
    // Stops and joins the writer (which first writes what is pending while
    // enabled) and closes the current file.
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // --- audio thread (the only producer) ---
    // Queues a copy of the event; when the ring is full the event is dropped
    // and counted. Never waits, allocates, locks or calls the system.
    void Push(const DiagnosticEvent& event) noexcept;
    // Events dropped so far because the ring was full. Any thread.
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    // --- set-up (before the writer runs or the first row) ---
    // Starts the writer thread; false when one runs already or it could not
    // be started.
    bool StartWriter(std::filesystem::path folder, const std::atomic<bool>& enabled) noexcept;
    // Stops and joins the writer thread; nothing when none runs. Not from
    // the writer thread.
    void StopWriter() noexcept;
    bool WriterRunning() const noexcept { return writer_.joinable(); }
    // The size at which a file is closed and the number of files kept.
    void SetLimits(std::uint64_t maxFileBytes, std::uint64_t maxFiles) noexcept;

    // --- consumer side: the writer thread, or one caller when there is none ---
    // Takes the oldest pending event; false when none is pending.
    bool TakeNext(DiagnosticEvent& event) noexcept { return ring_.Pop(event); }
    // Writes every pending event into folder; returns how many were taken.
    std::size_t Drain(const std::filesystem::path& folder) noexcept;
    // Appends one row to the current file of folder, opening, rotating and
    // pruning files as needed. Never throws.
    void WriteRow(const std::filesystem::path& folder, const DiagnosticEvent& event) noexcept;
    // Deletes this log's oldest files beyond the number kept.
    void PruneFiles() noexcept;
    // This log's files still on the list, oldest first.
    const std::vector<std::filesystem::path>& Files() const noexcept { return files_; }
    const std::filesystem::path& CurrentPath() const noexcept { return currentPath_; }
    bool FileOpen() const noexcept { return fd_ >= 0; }

    // The "-i" number of this log's file names: 0 for the first log of the
    // process, then 1, 2, ...
    std::uint32_t InstanceNumber() const noexcept { return instanceNumber_; }

private:
    bool OpenNextFile(const std::filesystem::path& folder);
    void CloseFile() noexcept;
    void WriterLoop() noexcept;
    void LaunchWriter(std::filesystem::path folder, const std::atomic<bool>& enabled);

    fw::SpscQueue<DiagnosticEvent, kRingSlots> ring_;
    std::atomic<std::uint64_t> dropped_{0};
    const std::uint32_t instanceNumber_;

    // Consumer side only.
    std::vector<std::filesystem::path> files_;
    std::uint64_t maxFileBytes_ = kDefaultMaxFileBytes;
    std::uint64_t maxFiles_ = kDefaultMaxFiles;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t sequence_ = 0;
    int fd_ = -1;
    std::filesystem::path currentPath_;

    // Writer thread.
    std::filesystem::path folder_;
    const std::atomic<bool>* enabled_ = nullptr;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace morvelt
