// What a model file is, before anything is installed: "faces.models.inspect" and the
// examination the install and the finished downloads share.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "commands.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/faces/hash.h"
#include "zorva/faces/known/suggest.h"
#include "zorva/faces/onnx/probe.h"

namespace zorva::engine::cmd::face_models {
namespace {

namespace fs = std::filesystem;
namespace manifest = zorva::faces::manifest;
namespace suggest = zorva::faces::suggest;

// Examines a model file without changing anything on disk. `inspect_file` goes from the cheap
// checks to the dear ones: file type and size, then the digest, then a probe of the network, whose
// result is matched against known models and the catalog. `take` turns the resulting proposal into
// an `Inspection`. A file that cannot be read is an error, while one that reads but cannot be used
// is a normal result of kind `Unsupported` with a reason.
constexpr std::uint64_t MOST_BYTES = 536'870'912;

// Moves the proposal's parts into `out`. An unsupported proposal sets only the reason and leaves
// `manifest` as it was, so callers must look at `kind` before they use the manifest.
void take(Inspection& out, suggest::Proposal proposal) {
    if (auto* known = std::get_if<suggest::Known>(&proposal)) {
        out.kind = Inspection::Kind::Known;
        out.manifest = std::move(known->manifest);
    } else if (auto* draft = std::get_if<suggest::Draft>(&proposal)) {
        out.kind = Inspection::Kind::Draft;
        out.manifest = std::move(draft->manifest);
        out.assumptions.assign(draft->assumptions.begin(), draft->assumptions.end());
    } else {
        out.kind = Inspection::Kind::Unsupported;
        out.reason = std::move(std::get<suggest::Unsupported>(proposal).reason);
    }
}

std::string_view kind_word(Inspection::Kind kind) {
    switch (kind) {
        case Inspection::Kind::Known: return "known";
        case Inspection::Kind::Draft: return "draft";
        // Leaves the switch for the final return, so the function also has a result for a value
        // outside the enumeration.
        case Inspection::Kind::Unsupported: break;
    }
    return "unsupported";
}

}  // namespace

// `path` is used as given and `command` only labels the errors. `catalog` is a span, so the caller
// must keep its vector alive during the call.
std::expected<Inspection, EngineError> inspect_file(const std::string& path, std::string_view command,
                                                    const std::optional<std::string>& sha256,
                                                    std::span<const manifest::ModelManifest> catalog) {
    struct stat st {};
    // `stat` follows symbolic links, so a link to a regular file is accepted and is judged by its
    // target's size.
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(
            bad(command, fmt::format("cannot read `{}`: {}", path, std::generic_category().message(errno))));
    if (!S_ISREG(st.st_mode)) return std::unexpected(bad(command, fmt::format("`{}` is not a file", path)));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Both ends are inclusive: 512 × 1,048,576 = 536,870,912 bytes still passes, one byte more
    // does not, and an empty file is refused before it is hashed.
    if (size < 1 || size > MOST_BYTES)
        return std::unexpected(bad(command, "a model file must be between 1 byte and 512 MiB"));

    Inspection out;
    out.size = size;
    if (sha256) {
        out.sha256 = *sha256;
    } else {
        auto digest = zorva::faces::hash::sha256_file(path);
        if (!digest) {
            const auto& e = digest.error();
            const std::string text = e.reason() == zorva::faces::onnx::ProbeError::Reason::Io ? e.detail() : e.message();
            return std::unexpected(EngineError(EngineError::Message{fmt::format("could not read {}: {}", path, text)})
                                       .because(base::ErrorCause::of(e)));
        }
        out.sha256 = std::move(*digest);
    }
    // File names on Linux are plain bytes, while JSON text must be UTF-8, and this name ends up in
    // the reply and in the install record.
    out.file_name = base::to_valid_utf8(fs::path(path).filename().native());

    auto probe = zorva::faces::onnx::probe_path(path);
    // A failed probe still returns a full report with size, digest and name; `install_file` later
    // refuses it with this reason.
    if (!probe) {
        out.kind = Inspection::Kind::Unsupported;
        out.reason = probe.error().message();
        return out;
    }
    // The digest and file name must be filled in by now, as both are passed to the matching.
    take(out, suggest::suggest_with(*probe, out.sha256, size, out.file_name, catalog));
    return out;
}

Outcome inspect(Session& session, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(INSPECT, "missing `path`"));
    // Refreshing comes first because `catalog_manifests` copies only what the session already
    // holds.
    refresh_catalog(session);
    const auto catalog = catalog_manifests(session);
    auto inspection = inspect_file(std::string(*path), INSPECT, std::nullopt, catalog);
    if (!inspection) return std::unexpected(std::move(inspection.error()));

    const bool usable = inspection->kind != Inspection::Kind::Unsupported;
    bool already = false;
    if (usable && session.face_models_dir) {
        const auto& m = inspection->manifest;
        // Both id and digest must agree: a different file for an installed id, such as a newer
        // build of the model, is not reported as already installed.
        already = std::ranges::any_of(installed_models(*session.face_models_dir), [&](const Installed& model) {
            return model.manifest.id == m.id && model.manifest.sha256 == m.sha256;
        });
    }
    return Json{
        {"path", std::string(*path)},
        {"fileName", inspection->file_name},
        {"sizeBytes", inspection->size},
        {"sha256", inspection->sha256},
        {"kind", kind_word(inspection->kind)},
        {"model", usable ? row(session, inspection->manifest, already, false, nullptr) : Json(nullptr)},
        {"assumptions", inspection->assumptions},
        {"reason", usable ? Json(nullptr) : Json(inspection->reason)},
        {"alreadyInstalled", already},
    };
}

}  // namespace zorva::engine::cmd::face_models
