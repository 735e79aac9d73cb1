#pragma once
// Where a photo's pixels come from, as the media cache hands it to a render job: a cached
// decoded source (possibly to be fitted smaller), a smart preview file, the photo's own file
// through the installed loaders, or a demo scene. Self-contained: any worker turns it into a
// DecodedSource without the session.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "zorva/base/error.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/render/decoded_source.h"
#include "zorva/engine/files/failed_files.h"
#include "zorva/engine/files/look_memo.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/scenes/scene.h"

namespace zorva::engine {

struct SourceRef {
    // Already in the media cache at the level asked for.
    struct Cached {
        DecodedSource source;
    };
    // A larger cached source, fitted to max_side when loaded (no twin).
    struct Fitted {
        DecodedSource source;
        std::uint64_t max_side = 0;
    };
    struct Demo {
        scenes::Scene scene;
        std::uint64_t max_side = 0;
    };
    struct Smart {
        std::string path;
    };
    struct File {
        std::string path;
        // Read when the file cannot be.
        std::optional<std::string> smart_path;
        // With a denoised picture: its spec and the loader that reads both pictures.
        std::optional<files::DenoiseSpec> spec;
        std::shared_ptr<const files::PairLoader> pair_loader;
        std::uint64_t max_side = files::FULL_SIZE;
        std::shared_ptr<const files::PlainLoader> loader;
        // The loader's failures on this file, kept until the file changes.
        std::shared_ptr<files::FailedFiles> failed;
        // The starting colours fitted to raws, kept while their files are unchanged.
        std::shared_ptr<files::LookMemo> looks;
    };

    std::variant<Cached, Fitted, Demo, Smart, File> value;

    bool is_plain_cached() const { return std::holds_alternative<Cached>(value); }

    // Any thread; caches nothing. A failure keeps the kind the loading found. A demo scene's
    // painting stops once `job` or `program` is set (and no one else waits for it): then
    // the answer is a Cancelled error.
    std::expected<DecodedSource, base::ErrorCause> load_source(const base::CancelFlag* job = nullptr,
                                                               const base::CancelFlag* program = nullptr) const;
};

}  // namespace zorva::engine
