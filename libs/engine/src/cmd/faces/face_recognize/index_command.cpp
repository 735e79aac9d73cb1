// "faces.index", and the loop the foreground commands share: the faces that still lack an
// embedding, embedded on the calling thread photo by photo while the time budget lasts (the
// first photo whatever the budget); no searches.

#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_recognize::imp {

namespace {

using Json = nlohmann::json;
constexpr std::string_view INDEX = "faces.index";
constexpr std::uint64_t INDEX_BUDGET_MS = 200;

}  // namespace

std::uint64_t budget_ms(const Json& params, std::uint64_t otherwise, std::uint64_t most) {
    const auto* value = param(params, "budgetMs");
    const auto n = value ? whole_number(*value) : std::nullopt;
    return n ? std::min(*n, most) : otherwise;
}

std::vector<catalog::model::PhotoId> first_ids(const Json& params) {
    std::vector<catalog::model::PhotoId> out;
    const auto* ids = param(params, "ids");
    if (!ids || !ids->is_array()) return out;
    for (const auto& element : *ids)
        if (const auto n = whole_number(element)) out.push_back(catalog::model::PhotoId{*n});
    return out;
}

Worked embed_within(Session& s, const faces_worker::Recogniser& recogniser, std::span<const catalog::model::PhotoId> work,
                    std::uint64_t budget, std::chrono::steady_clock::time_point began) {
    Worked out;
    if (budget == 0) return out;
    const auto limit = std::chrono::milliseconds(budget);
    for (const auto photo : work) {
        if (out.done != 0 && !(s.instant() - began < limit)) break;
        ++out.done;
        auto job = prepare(s, photo, false);
        if (!job) continue;
        const auto got = ingest(s, faces_worker::process(*job, recogniser));
        out.counts.embedded += got.embedded;
        out.counts.failed += got.failed;
    }
    return out;
}

std::expected<Json, EngineError> index(Session& s, const Json& params) {
    auto recogniser = current_with(s, INDEX, true);
    if (!recogniser) return std::unexpected(std::move(recogniser.error()));
    take_finished(s);
    const std::uint64_t budget = budget_ms(params, INDEX_BUDGET_MS);
    const auto work = pending(s, first_ids(params), false);
    const auto began = s.instant();
    const auto worked = embed_within(s, *recogniser, work, budget, began);
    const auto& counts = worked.counts;
    const std::size_t done = worked.done;

    auto& files = s.library.face_files;
    if (auto saved = files.index.save(); !saved)
        base::log::warn(PUMP_LOG, "could not save the face embeddings: " + saved.error().message);
    return Json{{"model", files.index.model()},
                {"embedded", counts.embedded},
                {"failed", counts.failed},
                {"photosDone", done},
                {"pendingPhotos", work.size() - done},
                {"indexedFaces", files.index.size()},
                {"ms", std::chrono::duration<double, std::milli>(s.instant() - began).count()}};
}

}  // namespace zorva::engine::cmd::face_recognize::imp
