#pragma once
// Opening a library after a crash cut imports short: every file their records list is settled
// (record.h) and what each import came to is kept for the user to be told.

#include <cstdint>
#include <string>
#include <vector>

namespace zorva::engine {
class Session;
}

namespace zorva::engine::import {

// An import a crash cut short, as the opening left it.
struct Interrupted {
    std::vector<std::string> sources;  // the folders it was given, or those of the files given
    std::string time;                  // when it started, as its photos carry it
    bool move = false;
    std::uint64_t photos = 0;      // of it, in the library
    std::uint64_t taken_back = 0;  // copies (or new names of moved photos) not in the library: removed
    std::uint64_t finished = 0;    // moved photos in the library whose originals were still there: removed
    std::uint64_t kept = 0;        // files left as they were, as nothing showed them safe to remove
    friend bool operator==(const Interrupted&, const Interrupted&) = default;
};

// Settles and removes every import record in the open library's folder; a record that can't be
// read stays, with a warning. Nothing for a library not on disk.
std::vector<Interrupted> recover_interrupted(Session& s);

}  // namespace zorva::engine::import
