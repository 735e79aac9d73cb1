#pragma once
// A small set of named files: all the journal ever touches. A name is a plain file
// name inside the store ("catalog.log"), never a path.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/store/held_bytes.h"
#include "zorva/catalog/store/out_stream.h"

namespace zorva::catalog::store {

// A file read from its start a stretch at a time.
class InStream {
public:
    virtual ~InStream() = default;
    // Up to `size` bytes into `into`; 0 at the file's end.
    virtual IoResult<std::size_t> read(char* into, std::size_t size) = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // The file's bytes; none when it does not exist.
    virtual IoResult<std::optional<std::string>> read(std::string_view name) = 0;
    // The same bytes, to be read where they stand with `padding` readable zero bytes after
    // them; a store may map a large file instead of reading it. By default, read.
    virtual IoResult<std::optional<HeldBytes>> read_in_place(std::string_view name, std::size_t padding);
    // The file to be read a stretch at a time, by a reader that keeps only part of a large
    // file at once; none when it does not exist. By default, read whole and handed out.
    virtual IoResult<std::optional<std::unique_ptr<InStream>>> read_stream(std::string_view name);
    // Replaces the file as a whole: readers see the old or the new bytes, never a mix.
    virtual IoResult<void> write_atomic(std::string_view name, std::string_view bytes) = 0;
    // The same, with the contents streamed by `writer`; answers the bytes it wrote.
    virtual IoResult<std::uint64_t> write_atomic_with(std::string_view name, const StreamWriter& writer) = 0;
    // Adds the bytes at the end of the file (creating it) and syncs them.
    virtual IoResult<void> append(std::string_view name, std::string_view bytes) = 0;
    // Cuts the file to `length` bytes and syncs it; a missing file is left missing.
    virtual IoResult<void> truncate(std::string_view name, std::uint64_t length) = 0;
    // Names where the files are, for messages.
    virtual std::string describe() const = 0;
    // A new, independent store over the same files for another thread, when there can be one.
    virtual std::unique_ptr<Store> background_writer() = 0;
};

}  // namespace zorva::catalog::store
