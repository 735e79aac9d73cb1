// The content fingerprint of a photo record, and the browsed-photo checks built on it.

#include <tuple>
#include <type_traits>

#include "zorva/catalog/local/fnv.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/json/codec.h"
#include "zorva/json/writer.h"

namespace zorva::catalog::model {
namespace {

constexpr std::string_view BASELINE_KEY = "local_baseline";

// A File source whose path has a folder part.
bool has_folder(const Photo& p) {
    const auto* file = p.source.as_file();
    return file && query::folder_key(file->path).find('/') != std::string::npos;
}

bool untouched_metadata(const Meta& m) {
    for (const CompactText* text : {&m.title, &m.caption, &m.alt_text, &m.extended_description, &m.creator,
                                    &m.copyright, &m.usage_terms, &m.copyright_url, &m.location, &m.city,
                                    &m.state, &m.country})
        if (!text->empty()) return false;
    return m.keywords.empty() && m.copyright_status == CopyrightStatus::Unknown && !m.gps;
}

}  // namespace

std::uint64_t Photo::fingerprint() const {
    // The photo's own compact text, streamed straight into the hash, without the baseline
    // so that storing one leaves the fingerprint as it was.
    static constexpr auto description = json_record(std::type_identity<Photo>{});
    local::Fnv sink;
    json::Writer w(sink);
    w.begin_object();
    json::apply_fields(
        [&](const auto&... f) {
            (
                [&] {
                    using F = std::remove_cvref_t<decltype(f)>;
                    const auto& m = this->*(f.member);
                    if (f.name == BASELINE_KEY || f.omit(m)) return;
                    w.key(f.name);
                    F::codec::write(w, m);
                }(),
                ...);
        },
        description.fields);
    w.end_object();
    return sink.finish();
}

std::uint64_t Photo::set_local_baseline() {
    local_baseline.reset();
    const std::uint64_t fp = fingerprint();
    local_baseline = fp;
    return fp;
}

bool Photo::untouched_local(const CameraWbData& cameras) const {
    if (!local || deleted || copy_of || copy_name || !has_folder(*this)) return false;
    if (local_baseline) return fingerprint() == *local_baseline;
    // Recorded without a baseline: untouched when nothing the user can set was set. Named
    // faces are the user's work too, so they count as a change.
    return rating == 0 && flag == Flag::None && !label && !edited && history.empty() && versions.empty() &&
           !analysis && untouched_metadata(meta) && people().empty() && *develop == import_defaults(cameras);
}

}  // namespace zorva::catalog::model
