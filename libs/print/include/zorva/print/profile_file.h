#pragma once
// An ICC profile file named from outside (a printer profile, a soft-proof profile) read
// whole, at most `cap` bytes, without ever waiting: a FIFO, device or folder is refused at
// once, and a file that grows past the cap while it is read is too large, never cut off.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "zorva/base/error.h"

namespace zorva::print {

struct ProfileFileError {
    enum class Kind { System, NotRegular, TooLarge };
    Kind kind = Kind::System;
    std::string message;  // the system's text for System
    base::ErrorKind system_kind = base::ErrorKind::Io;  // what the system's refusal was, for System

    base::ErrorKind error_kind() const {
        return kind == Kind::TooLarge ? base::ErrorKind::TooLarge
               : kind == Kind::NotRegular ? base::ErrorKind::Invalid
                                          : system_kind;
    }
};

std::expected<std::string, ProfileFileError> read_profile_file(const std::filesystem::path& path, std::uint64_t cap);

}  // namespace zorva::print
