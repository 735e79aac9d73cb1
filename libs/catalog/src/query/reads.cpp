#include "query/reads.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "rules/field_ids.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::query::detail {
namespace {

// Every helper here is forced inline: a function whose only work is prefetching looks
// free of effects to the optimizer, which then drops calls to it. They also avoid
// branching on the photo's data: a mispredicted branch per text would cost more than
// the fetch saves.
#define ZORVA_FETCH [[gnu::always_inline]] inline

ZORVA_FETCH void fetch_at(const void* p) { __builtin_prefetch(p); }

// A short text lies inside the record, which is then fetched again at no cost.
ZORVA_FETCH void fetch_pointed(const std::string& s) { fetch_at(s.data()); }

// A compact text's held string (a short one's characters are in it); taking its address
// reads nothing, and an empty text's is the one shared empty string.
ZORVA_FETCH void fetch_pointed(const model::CompactText& s) { fetch_at(&s.str()); }

ZORVA_FETCH void fetch_pointed(const std::optional<std::string>& s) {
    fetch_at(s ? s->data() : static_cast<const void*>(&s));
}

// The first two cache lines of a list: a photo's usual keywords. Fetching an empty
// list's null start is harmless.
template <class T>
ZORVA_FETCH void fetch_pointed(const std::vector<T>& list) {
    const auto* bytes = reinterpret_cast<const char*>(list.data());
    fetch_at(bytes);
    fetch_at(bytes + 64);
}

ZORVA_FETCH void fetch_pointed(const model::Source& s) {
    if (const auto* file = s.as_file()) fetch_at(file->path.data());
}

template <class T>
ZORVA_FETCH void fetch_pointed(const T&) {}

template <bool POINTED, class T>
ZORVA_FETCH void fetch_member(const T& member) {
    if constexpr (POINTED) {
        fetch_pointed(member);
    } else {
        fetch_at(&member);
    }
}

#undef ZORVA_FETCH

}  // namespace

Reads Reads::search_texts() {
    return {Part::FileName, Part::Title, Part::Caption, Part::Camera, Part::Lens, Part::Location, Part::Format,
            Part::Keywords};
}

template <bool POINTED>
[[gnu::always_inline]] inline void Reads::fetch(const model::Photo& p) const {
    const auto& m = p.meta;
    if (has(Part::FileName)) fetch_member<POINTED>(p.file_name);
    if (has(Part::Format)) fetch_member<POINTED>(p.format);
    if (has(Part::Captured)) fetch_member<POINTED>(p.captured);
    if (has(Part::Imported)) fetch_member<POINTED>(p.imported);
    if (has(Part::Edited)) fetch_member<POINTED>(p.edited);
    if (has(Part::CopyName)) fetch_member<POINTED>(p.copy_name);
    if (has(Part::Source)) fetch_member<POINTED>(p.source);
    if (has(Part::Camera)) fetch_member<POINTED>(m.camera);
    if (has(Part::Lens)) fetch_member<POINTED>(m.lens);
    if (has(Part::Location)) fetch_member<POINTED>(m.location);
    if (has(Part::Place)) {
        fetch_member<POINTED>(m.city);
        fetch_member<POINTED>(m.state);
        fetch_member<POINTED>(m.country);
    }
    if (has(Part::Title)) fetch_member<POINTED>(m.title);
    if (has(Part::Caption)) fetch_member<POINTED>(m.caption);
    if (has(Part::OtherTexts)) {
        fetch_member<POINTED>(m.alt_text);
        fetch_member<POINTED>(m.creator);
        fetch_member<POINTED>(m.copyright);
    }
    if (has(Part::Numbers)) {
        fetch_member<POINTED>(m.focal_mm);
        fetch_member<POINTED>(m.shutter);
        fetch_member<POINTED>(m.iso);
        fetch_member<POINTED>(m.gps);
    }
    if (has(Part::Keywords)) fetch_member<POINTED>(m.keywords);
    if (has(Part::Regions)) fetch_member<POINTED>(m.regions);
}

void Reads::fetch_record(const model::Photo& photo) const {
    if (bits_ != 0) fetch<false>(photo);
}

void Reads::fetch_texts(const model::Photo& photo) const {
    if (bits_ != 0) fetch<true>(photo);
}

Reads reads_of(rules::FieldId field) {
    using F = rules::FieldId;
    switch (field) {
        case F::Text: {
            Reads r = Reads::search_texts();
            return r.add(Part::Place).add(Part::OtherTexts).add(Part::Regions).add(Part::CopyName);
        }
        case F::CopyName: return {Part::CopyName};
        case F::FileName:
        case F::Extension: return {Part::FileName};
        case F::FilePath: return {Part::Source};
        case F::Format: return {Part::Format};
        case F::CaptureDate: return {Part::Captured};
        case F::ImportDate: return {Part::Imported};
        case F::EditDate: return {Part::Edited};
        case F::Keywords:
        case F::KeywordCount: return {Part::Keywords};
        case F::Person:
        case F::PersonCount: return {Part::Regions};
        case F::Title: return {Part::Title};
        case F::Caption: return {Part::Caption};
        case F::AltText:
        case F::Creator:
        case F::Copyright:
        case F::CopyrightStatus: return {Part::OtherTexts};
        case F::Camera: return {Part::Camera};
        case F::Lens: return {Part::Lens};
        case F::FocalLength:
        case F::Aperture:
        case F::ShutterSpeed:
        case F::Iso:
        case F::HasGps: return {Part::Numbers};
        case F::Location: return {Part::Location, Part::Place};
        case F::City:
        case F::State:
        case F::Country: return {Part::Place};
        default: return {};
    }
}

}  // namespace zorva::catalog::query::detail
