// The file helpers on Windows: wide paths through CreateFileW, durable
// renames through FlushFileBuffers and MoveFileExW. preferences.ini is
// written in text mode (each LF becomes CR LF); everything else is bytes.
#include "services/file_helpers.h"

#include <windows.h>

#include <random>
#include <system_error>

#include "framework/utf8_path.h"

namespace morvelt {

namespace fs = std::filesystem;

namespace {

// Closes a handle when it goes out of scope, unless closed before.
class Handle {
public:
    explicit Handle(HANDLE h) noexcept : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    HANDLE get() const noexcept { return h_; }
    bool valid() const noexcept { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Closes now; false when closing reports an error.
    bool Close() noexcept {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Open(const fs::path& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) noexcept {
    return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// A plain file on a disk: not a folder, pipe, console or device, nor a
// link left unfollowed.
bool IsRegular(HANDLE h) noexcept {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool WriteAll(HANDLE h, std::string_view text) noexcept {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        left -= written;
    }
    return true;
}

bool Truncate(HANDLE h) noexcept {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

// Writes text into a freshly opened file, flushes it to disk and closes it.
bool FillAndClose(Handle& file, std::string_view text) noexcept {
    const bool written = WriteAll(file.get(), text) && FlushFileBuffers(file.get());
    const bool closed = file.Close();
    return written && closed;
}

bool IsFolder(const fs::path& p) noexcept {
    const DWORD attributes = GetFileAttributesW(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Replaces the target in one step, the new entry written through to disk.
bool RenameOver(const fs::path& from, const fs::path& to) noexcept {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Text mode: each LF written as CR LF.
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Utf8(const fs::path& path) {
    try {
        return fw::PathToUtf8(path);
    } catch (const std::system_error&) {
        return "?";
    }
}

}  // namespace

std::optional<std::string> ReadSmallFile(const fs::path& path, std::size_t maxBytes) noexcept {
    try {
        if (path.empty()) return std::nullopt;
        Handle file(Open(path, GENERIC_READ, OPEN_EXISTING));
        if (!file.valid() || !IsRegular(file.get())) return std::nullopt;

        std::string content;
        char chunk[16384];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) return std::nullopt;
            if (n == 0) break;
            if (static_cast<std::size_t>(n) > maxBytes - content.size()) return std::nullopt;
            content.append(chunk, n);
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
            // The root ("C:", "\\") and folders already there are passed.
            if (part.empty() || prefix == folder.root_path() || prefix == folder.root_name() || IsFolder(prefix)) {
                continue;
            }
            if (!CreateDirectoryW(prefix.c_str(), nullptr) &&
                !(GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(prefix))) {
                return false;
            }
        }
        return IsFolder(folder);
    } catch (...) {
        return false;
    }
}

bool WriteFileInPlace(const fs::path& path, std::string_view text) noexcept {
    try {
        if (path.empty()) return false;
        const std::string lines = WithCrLf(text);
        Handle file(Open(path, GENERIC_WRITE, OPEN_ALWAYS));
        if (!file.valid() || !IsRegular(file.get())) return false;
        if (!Truncate(file.get())) return false;
        const bool written = WriteAll(file.get(), lines);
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
        HANDLE h = INVALID_HANDLE_VALUE;
        // Two writers that draw the same number must not share a temporary:
        // it is created exclusively and another number drawn on a clash.
        for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
            temporary = target;
            temporary += ".tmp-" + std::to_string(static_cast<std::uint32_t>(random()));
            h = Open(temporary, GENERIC_WRITE, CREATE_NEW);
            if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
        }
        if (h == INVALID_HANDLE_VALUE) return false;
        Handle file(h);
        if (!FillAndClose(file, text) || !RenameOver(temporary, target)) {
            DeleteFileW(temporary.c_str());
            return false;
        }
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
            // FILE_FLAG_OPEN_REPARSE_POINT: a link under the partial name is
            // opened itself, not followed, and then refused as not a regular
            // file; so is anything else that was not made by this call.
            Handle file(Open(partial, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
            if (file.valid() && IsRegular(file.get())) {
                ok = Truncate(file.get()) && FillAndClose(file, text) && RenameOver(partial, target);
                if (!ok) {
                    file.Close();
                    DeleteFileW(partial.c_str());
                }
            }
        }
        if (!ok) message = "could not write " + Utf8(target);
        return ok;
    } catch (...) {
        try {
            message = "could not write " + Utf8(target);
        } catch (...) {
        }
        return false;
    }
}

}  // namespace morvelt
