#include "services/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "services/platform/posix_write.h"

namespace morvelt {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor when it goes out of scope, unless released.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    // Closes now; false when close reports an error (data may be lost).
    bool Close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) noexcept {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsRegular(int fd) noexcept {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

using platform::WriteAll;

bool SyncToDisk(int fd) noexcept {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Writes text into a freshly opened descriptor, syncs and closes it.
bool FillAndClose(Descriptor& file, std::string_view text) noexcept {
    const bool written = WriteAll(file.get(), text) && SyncToDisk(file.get());
    const bool closed = file.Close();
    return written && closed;
}

// After a rename, makes the new directory entry durable. Best effort.
void SyncFolder(const fs::path& folder) noexcept {
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    Descriptor dir(OpenRetrying(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) SyncToDisk(dir.get());
}

bool IsFolder(const fs::path& p) noexcept {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameOver(const fs::path& from, const fs::path& to) noexcept {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const fs::path& path, std::size_t maxBytes) noexcept {
    try {
        if (path.empty()) return std::nullopt;
        // O_NONBLOCK: opening a FIFO must not wait for a writer; the object is
        // then refused below anyway.
        Descriptor file(OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!file.valid() || !IsRegular(file.get())) return std::nullopt;

        std::string content;
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) break;
            if (static_cast<std::size_t>(n) > maxBytes - content.size()) return std::nullopt;
            content.append(chunk, static_cast<std::size_t>(n));
        }
        return content;
    } catch (...) {
        return std::nullopt;
    }
}

bool CreateFolders(const fs::path& folder) noexcept {
    try {
        if (folder.empty()) return false;
        if (IsFolder(folder)) return true;
        fs::path prefix;
        for (const fs::path& part : folder) {
            prefix /= part;
            if (part.empty() || IsFolder(prefix)) continue;
            if (::mkdir(prefix.c_str(), 0700) != 0 && !(errno == EEXIST && IsFolder(prefix))) return false;
        }
        return IsFolder(folder);
    } catch (...) {
        return false;
    }
}

bool WriteFileInPlace(const fs::path& path, std::string_view text) noexcept {
    try {
        if (path.empty()) return false;
        // O_NONBLOCK makes a FIFO without a reader fail at once instead of
        // blocking; a regular file ignores the flag.
        Descriptor file(OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
        if (!file.valid() || !IsRegular(file.get())) return false;
        if (::ftruncate(file.get(), 0) != 0) return false;
        const bool written = WriteAll(file.get(), text);
        return file.Close() && written;
    } catch (...) {
        return false;
    }
}

bool WriteFileAtomically(const fs::path& target, std::string_view text) noexcept {
    try {
        if (target.empty() || !target.has_filename()) return false;
        const fs::path folder = target.parent_path();
        if (!folder.empty()) CreateFolders(folder);

        std::random_device random;
        fs::path temporary;
        int fd = -1;
        // Two writers that draw the same number must not share a temporary:
        // it is created exclusively and another number drawn on a clash.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            temporary = target;
            temporary += ".tmp-" + std::to_string(static_cast<std::uint32_t>(random()));
            fd = OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
            if (fd < 0 && errno != EEXIST) return false;
        }
        if (fd < 0) return false;
        Descriptor file(fd);
        if (!FillAndClose(file, text) || !RenameOver(temporary, target)) {
            ::unlink(temporary.c_str());
            return false;
        }
        SyncFolder(folder);
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteFileViaPartial(const fs::path& target, std::string_view text, std::string& message) noexcept {
    try {
        bool ok = false;
        if (!target.empty() && target.has_filename()) {
            const fs::path folder = target.parent_path();
            if (!folder.empty()) CreateFolders(folder);
            fs::path partial = target;
            partial += ".partial";
            // O_NOFOLLOW: a symbolic link under the partial name must not
            // redirect the truncation to another file. O_NONBLOCK: a FIFO
            // there is refused at once. Anything that is not a regular file
            // was not made by this call and stays.
            Descriptor file(OpenRetrying(partial.c_str(),
                                         O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
            if (file.valid() && IsRegular(file.get())) {
                ok = ::ftruncate(file.get(), 0) == 0 && FillAndClose(file, text) && RenameOver(partial, target);
                if (ok) {
                    SyncFolder(folder);
                } else {
                    ::unlink(partial.c_str());
                }
            }
        }
        if (!ok) message = "could not write " + target.string();
        return ok;
    } catch (...) {
        try {
            message = "could not write " + target.string();
        } catch (...) {
        }
        return false;
    }
}

}  // namespace morvelt
