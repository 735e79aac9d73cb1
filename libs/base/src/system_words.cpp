/*
 * Turns an errno value into a pair of texts for the user: what went wrong and what to do about it.
 * reason_of() folds many error numbers into a few reasons, and the reason is the row number in
 * WORDS. The table and the enum are tied by position alone, so a new reason needs its row at the
 * same place in both.
 */
#include "zorva/base/system_words.h"

#include <array>
#include <cerrno>
#include <cstddef>

namespace zorva::base {

namespace {

// In the order of `Reason`.
// translated
constexpr std::array<SystemWords, 18> WORDS = {{
    {"permission was refused", "Check the permissions of the file and of its folder, then try again."},
    {"its disk is read-only", "Choose a folder on a disk you can write to."},
    {"the disk is full", "Free some space on the disk, then try again."},
    {"it isn't there any more", "Check that it wasn't moved, renamed or deleted, and that its disk is connected."},
    {"a part of its path isn't a folder", "Check that it wasn't moved, renamed or deleted, and that its disk is connected."},
    {"something of that name is already there", "Choose another name, or move the other item away first."},
    {"the folder isn't empty", "Move what it holds away first."},
    {"it is on another disk", "Copy it instead, or keep the move within its disk."},
    {"another program is using it", "Close the program that uses it, then try again."},
    {"the disk reported an error", "Check that the disk is connected and working, then try again."},
    {"its name is too long", "Choose a shorter name, or a folder nearer the top of the disk."},
    {"too many files are open", "Close some programs, then try again."},
    {"there isn't enough memory", "Close some programs, then try again."},
    {"the disk doesn't take that name or place", "Choose another name or folder."},
    {"its disk or server isn't available", "Connect the disk or the network, then try again."},
    {"its disk doesn't support this", "Use a folder on another disk."},
    {"the system was busy", "Try again in a moment."},
    {"the system refused it", "Try again; the log holds the details (Help → Open Log Folder)."},
}};

// Unscoped, so that a value converts to an index by itself: FULL is 2 and picks the third row,
// "the disk is full". A row too few in WORDS would still compile and leave the last one empty,
// while one too many would not compile.
enum Reason : std::size_t {
    DENIED, READ_ONLY, FULL, GONE, NOT_A_FOLDER, TAKEN, NOT_EMPTY, OTHER_DISK, BUSY, DISK_ERROR, TOO_LONG,
    TOO_MANY_OPEN, NO_MEMORY, NOT_ALLOWED_THERE, OFFLINE, UNSUPPORTED, TRY_AGAIN, REFUSED
};

// Groups numbers that call for the same advice. Numbers not listed, 0 included, end at REFUSED, so
// every result is a valid row.
Reason reason_of(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return DENIED;
        case EROFS: return READ_ONLY;
        case ENOSPC:
        case EDQUOT: return FULL;
        case ENOENT: return GONE;
        case ENOTDIR: return NOT_A_FOLDER;
        case EEXIST:
        case EISDIR: return TAKEN;
        case ENOTEMPTY: return NOT_EMPTY;
        case EXDEV: return OTHER_DISK;
        case EBUSY:
        case ETXTBSY: return BUSY;
        case EIO: return DISK_ERROR;
        case ENAMETOOLONG: return TOO_LONG;
        case EMFILE:
        case ENFILE: return TOO_MANY_OPEN;
        case ENOMEM: return NO_MEMORY;
        case EINVAL:
        case ELOOP: return NOT_ALLOWED_THERE;
        case ENODEV:
        case ENXIO:
        case ESTALE:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ETIMEDOUT: return OFFLINE;
        case ENOSYS:
        case EOPNOTSUPP:
#if EOPNOTSUPP != ENOTSUP
        // On Linux both names have one value, and a repeated case label doesn't compile.
        case ENOTSUP:
#endif
            return UNSUPPORTED;
        case EAGAIN:
        case EINTR: return TRY_AGAIN;
        default: return REFUSED;
    }
}

}  // namespace

// Without an error number the answer is the same general one as for an unknown number.
SystemWords system_words(std::optional<int> err) noexcept { return WORDS[err ? reason_of(*err) : REFUSED]; }

}  // namespace zorva::base
