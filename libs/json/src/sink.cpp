/*
 * Collects output in a fixed buffer and writes it to a file descriptor when the buffer is full or
 * flush() is called. The first write error is kept: later writes do nothing, and flush() returns
 * it.
 */
#include "zorva/json/sink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zorva::json {

FdSink::FdSink(int fd) : fd_(fd), buffer_(BUFFER_SIZE) {}

// Bytes still buffered are not written here, so flush() has to be called last.
FdSink::~FdSink() = default;

void FdSink::write(std::string_view bytes) {
    if (error_) return;
    while (!bytes.empty()) {
        std::size_t room = buffer_.size() - used_;
        if (room == 0) {
            drain();
            if (error_) return;
            room = buffer_.size();
        }
        std::size_t n = std::min(room, bytes.size());
        std::memcpy(buffer_.data() + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void FdSink::drain() {
    std::size_t done = 0;
    while (done < used_) {
        ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            error_ = std::error_code(errno, std::generic_category());
            break;
        }
        // The system may take fewer bytes than offered; the loop goes on with the rest.
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

std::error_code FdSink::flush() {
    if (!error_ && used_ > 0) drain();
    return error_;
}

}  // namespace zorva::json
