#pragma once
// Why a lens-calibration file or folder could not be read. A bad file never fails a folder
// load: it is skipped and reported with one of these.

#include <string>

namespace zorva::lensdb {

struct Error {
    enum class Kind {
        Io,        // "lens database: <message>"
        Xml,       // "lens database: invalid XML: <message>"
        TooLarge,  // "lens database: file too large or too deeply nested"
    };

    Kind kind = Kind::Io;
    std::string message;  // empty for TooLarge

    static Error io(std::string message) { return {Kind::Io, std::move(message)}; }
    static Error xml(std::string message) { return {Kind::Xml, std::move(message)}; }
    static Error too_large() { return {Kind::TooLarge, {}}; }

    // The text a log line shows.
    std::string display() const;

    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace zorva::lensdb
