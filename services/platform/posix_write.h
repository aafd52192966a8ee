#pragma once

// Writing a whole text to a POSIX file descriptor, for the POSIX side of the
// file helpers and of the diagnostic log.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace morvelt::platform {

// Writes all of `text` to `fd`, going on after short writes and EINTR. False
// on any other error or when the descriptor takes nothing.
inline bool WriteAll(int fd, std::string_view text) noexcept {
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

}  // namespace morvelt::platform
