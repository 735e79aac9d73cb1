#pragma once
// The source rows of a catalog import kept beside the library: one archive file per import, a
// 12-byte header and a zlib stream of one compact JSON document holding every photo's rows,
// the collections and the warnings, bounded to 32 MiB before and after compression. Nothing
// reads an archive back; it is there for the user and for support.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/catalog/store/out_stream.h"

struct z_stream_s;

namespace zorva::engine::lightroom_catalog {
struct CatalogImport;
}

namespace zorva::engine::lightroom_archive {

using fsx::IoError;
using fsx::IoResult;

inline constexpr std::uint64_t ARCHIVE_LIMIT = 33'554'432;  // each of the JSON text and the file
inline constexpr std::string_view TOO_LARGE = "Lightroom archive exceeds 32 MiB";
inline constexpr std::array<char, 12> ARCHIVE_HEADER{'B', 'N', '-', 'L', 'R', 'A', 'R', 'C', 'H', 0x00, 0x01, 0x5A};

// Counts what reaches the sink and refuses a write that would pass the limit, writing none of it.
class BoundedWriter {
public:
    explicit BoundedWriter(catalog::store::OutStream& sink) : sink_(sink) {}
    IoResult<void> write_all(std::string_view bytes);
    std::uint64_t count() const { return count_; }

private:
    catalog::store::OutStream& sink_;
    std::uint64_t count_ = 0;
};

// Deflates into a bounded writer (level 6, 32 KiB window, default strategy), output in passes
// of at most 16 KiB; refuses input past the limit.
class ZlibWriter {
public:
    explicit ZlibWriter(BoundedWriter& out);
    ~ZlibWriter();
    ZlibWriter(const ZlibWriter&) = delete;
    ZlibWriter& operator=(const ZlibWriter&) = delete;

    IoResult<void> write_all(std::string_view bytes);
    // Ends the stream.
    IoResult<void> finish();
    std::uint64_t count() const { return count_; }

private:
    IoResult<void> run(std::string_view input, int flush);

    BoundedWriter& out_;
    std::uint64_t count_ = 0;
    std::unique_ptr<z_stream_s> stream_;
    bool ready_ = false;
};

// The whole archive of `import` into `sink`. Failures are of the sink's kind or Other, with
// TOO_LARGE when a bound was hit.
IoResult<void> write_archive(catalog::store::OutStream& sink, const lightroom_catalog::CatalogImport& import);

// ---- storage in the library's "Interop" folder --------------------------------
// Archives are "lightroom-import-{n}.bna", made only by placing a finished temporary file
// under a free name (never replacing one), reused when identical, and retired oldest first
// beyond 8 archives or 128 MiB.

inline constexpr std::size_t KEPT_ARCHIVES = 8;
inline constexpr std::uint64_t KEPT_BYTES = 134'217'728;
inline constexpr std::size_t ENTRY_LIMIT = 1024;

// What is at a path, links not followed.
struct EntryFacts {
    enum class Type : std::uint8_t { File, Folder, Link, Other };
    Type type = Type::Other;
    std::uint64_t size = 0;
};

// The file-system calls of the store; tests swap entries to make each step fail.
struct StoreCalls {
    // NotFound when nothing is there.
    std::function<IoResult<EntryFacts>(const std::filesystem::path&)> lstat;
    std::function<IoResult<void>(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    std::function<IoResult<void>(const std::filesystem::path&)> unlink;
    std::function<IoResult<std::uint64_t>(const std::filesystem::path&, const catalog::store::StreamWriter&)> write;
    fsx::FileCalls place;
    std::function<int()> process_id;
    static StoreCalls system();
};

struct Managed {
    std::filesystem::path path;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    friend bool operator==(const Managed&, const Managed&) = default;
};

struct Quarantined {
    std::filesystem::path original;
    std::filesystem::path temporary;
    friend bool operator==(const Quarantined&, const Quarantined&) = default;
};

// The index of a managed archive's file name; none for any other name.
std::optional<std::uint64_t> managed_index(std::string_view name);

// Where the import's rows are now kept: a new archive, or an identical earlier one.
std::expected<std::filesystem::path, base::ErrorCause> store(const std::filesystem::path& dir,
                                                        const lightroom_catalog::CatalogImport& import,
                                                        const StoreCalls& calls = StoreCalls::system());
// The same, with none for an archive past a size bound (skipped rather than failed): the
// one failure of kind too-large.
std::expected<std::optional<std::filesystem::path>, base::ErrorCause> store_best_effort(
    const std::filesystem::path& dir, const lightroom_catalog::CatalogImport& import,
    const StoreCalls& calls = StoreCalls::system());

std::expected<std::filesystem::path, base::ErrorCause> next_destination(const std::filesystem::path& dir, std::uint64_t from,
                                                                   const StoreCalls& calls = StoreCalls::system());
// The archives to retire, oldest first, passing over `protect`.
std::expected<std::vector<Managed>, base::ErrorCause> retirement_set_protected(
    std::vector<Managed> archives, const std::optional<std::filesystem::path>& protect);
std::expected<std::vector<Quarantined>, base::ErrorCause> quarantine(const std::vector<Managed>& retire,
                                                                const StoreCalls& calls = StoreCalls::system());
void rollback_quarantine(const std::vector<Quarantined>& moved, const StoreCalls& calls = StoreCalls::system());
// Places the temporary file at `destination`, never replacing anything there.
IoResult<void> publish_new(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                           const StoreCalls& calls = StoreCalls::system());
std::expected<void, base::ErrorCause> prune_existing(const std::filesystem::path& dir, const std::vector<Managed>& archives,
                                                const std::filesystem::path& protect,
                                                const StoreCalls& calls = StoreCalls::system());
// Removes `path` only when it is a regular file.
IoResult<void> remove_managed_file(const std::filesystem::path& path, const StoreCalls& calls = StoreCalls::system());

}  // namespace zorva::engine::lightroom_archive
