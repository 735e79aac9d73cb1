/*
 * Memory files are lengthened by grow and then mapped whole by cover, in that order; Fd and
 * Mapping release what they hold when they go.
 */
#include "rawd_shm.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorva::raw::rawd {

Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t length(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

bool grow(int fd, std::size_t size) {
    const std::int64_t now = length(fd);
    if (now < 0) return false;
    // A longer file is left alone, so ftruncate here only ever lengthens.
    if (static_cast<std::uint64_t>(now) >= size) return true;
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool Mapping::cover(int fd, std::size_t size, bool writable) {
    // A change of access maps again even when the size fits.
    if (data_ && size_ >= size && writable_ == writable) return true;
    const std::int64_t whole = length(fd);
    // Checked before reset, so a file that is too short leaves the old mapping in place.
    if (whole < 0 || static_cast<std::uint64_t>(whole) < size) return false;
    reset();
    // mmap refuses a length of 0, so an empty file counts as covered with data() null.
    if (whole == 0) return true;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(whole), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                     MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<std::uint8_t*>(p);
    size_ = static_cast<std::size_t>(whole);
    writable_ = writable;
    return true;
}

void Mapping::reset() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace zorva::raw::rawd
