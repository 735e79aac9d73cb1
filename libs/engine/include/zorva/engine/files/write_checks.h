#pragma once
// What every writer of output files asks the session first. Use it for one call,
// `WriteChecks{session}.check_write_target(path)`; the guard it answers from is built from
// the catalog as it is now, the library folder and the settings folder.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::engine {

class Session;
namespace originals {
class OriginalGuard;
}

class WriteChecks {
public:
    explicit WriteChecks(const Session& session) : session_(session) {}

    // A guard over the catalog as it is now, the library folder and the settings folder, for
    // a writer that checks its files on another thread.
    std::shared_ptr<const originals::OriginalGuard> original_guard() const;
    // Nothing when an output file may be written at `path`; else why not: it is (or is the
    // place of) a photo's original or one of its sidecars, it lies in the library folder
    // (outside "Originals") or the settings folder, or is another name of one of their files,
    // whether or not a file is there yet; it is not a regular file; or its name holds a
    // control character.
    std::optional<std::string> check_write_target(std::string_view path) const;
    // The same for a folder that output files go into, and for the folder an original is put
    // in (an import's destination, a move's): the library's "Originals" may take them, the
    // rest of the library folder (its "thumbs" cache above all) and the settings folder not.
    std::optional<std::string> check_write_folder(std::string_view folder) const;
    // The same for the folder of the smart previews, which is no folder of originals.
    std::optional<std::string> check_previews_folder(std::string_view folder) const;

private:
    const Session& session_;
};

}  // namespace zorva::engine
