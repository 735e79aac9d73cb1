/*
 * Writes a catalog as one JSON object and reads it back. The reader finds a key's index in KEYS,
 * switches on it, and fills a local catalog that replaces the caller's once everything has passed.
 * Photos take one of two ways: parsed field by field on the calling thread, or, when the read's
 * context is a PhotoWorkers, gathered as pending texts that the workers parse and that are then
 * filed in snapshot order.
 */
#include <array>
#include <bitset>
#include <vector>

#include "core/access.h"
#include "core/photo_workers.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::catalog {
namespace {

// The order matters: an entry's index is its case number in Codec<Catalog>::read and its bit in
// `seen`, and the first REQUIRED entries are the mandatory ones. A new optional key goes at the
// end and needs a case of its own, because the default case there stands for "folder_records" at
// index 9.
constexpr std::array<std::string_view, 10> KEYS = {"photos",     "albums",      "next_photo",   "next_album",
                                                   "stacks",     "next_stack",  "label_names",  "browsed",
                                                   "keyword_list", "folder_records"};
// "photos", "albums", "next_photo" and "next_album" must be present.
constexpr std::size_t REQUIRED = 4;

// The records' texts taken in order, read by the workers, filed in the same order.
json::Result<void> read_photo_fields(json::Source& s, PhotoWorkers& workers, std::vector<PhotoWorkers::Pending>& pending) {
    // One per hole when outlined: grown one at a time, the list would be moved over and over.
    pending.reserve(workers.expected());
    return s.for_each_field([&](std::string_view key, json::Source& value) -> json::Result<void> {
        auto id = model::detail::IdKeys<PhotoId>::parse(key);
        if (!id) return json::fail(std::move(id.error()));
        auto text = value.take_span();
        if (!text) return json::fail(std::move(text.error()));
        // With a span the record is just queued for the workers. Without one it is parsed here and
        // queued with an empty text and its photo set, which PhotoWorkers::read passes over.
        if (*text) {
            // The size before the push is this record's number, which must equal its hole's number
            // in the outline. Queuing parsed records too keeps the two in step.
            auto own = workers.record_text(pending.size(), **text);
            if (!own) return json::fail(std::move(own.error()));
            pending.push_back({*id, *own, workers.take_early(pending.size(), own->depth)});
            return {};
        }
        auto photo = std::make_shared<model::Photo>();
        if (auto read = json::Codec<model::Photo>::read(value, *photo); !read) return read;
        pending.push_back({*id, {}, std::move(photo)});
        return {};
    });
}

// Gathers the pending records, checks their number, has them parsed, then files them. `out` is not
// touched until every record has been read.
json::Result<void> read_photos(json::Source& s, PhotoWorkers& workers, std::map<PhotoId, PhotoPtr>& out) {
    std::vector<PhotoWorkers::Pending> pending;
    // An outlined object is taken whole, its keys read on the pool; one written otherwise is
    // read again field by field from its text.
    std::optional<json::TextSpan> span;
    // With no outline, or one without holes, the object is not taken whole and its fields are read
    // straight from `s`.
    if (workers.expected() != 0) {
        auto taken = s.take_span();
        if (!taken) return json::fail(std::move(taken.error()));
        span = *taken;
    }
    if (!span) {
        if (auto r = read_photo_fields(s, workers, pending); !r) return r;
    } else if (auto fast = workers.pending_of(span->text, span->depth)) {
        pending = std::move(*fast);
    } else {
        // The value has already been taken from `s`, so its fields are read from the span by a
        // second reader. The workers go along as its context, as they do in the first read.
        json::TextReader again;
        auto r = again.read(*span, [&](json::Source& inner) { return read_photo_fields(inner, workers, pending); }, &workers);
        if (!r) return r;
    }
    // Too many records already fail in record_text when read field by field; this catches too few,
    // before any parsing is spent on them.
    if (auto met = workers.all_met(pending.size()); !met) return met;
    if (auto read = workers.read(pending); !read) return read;
    // The end hint makes filing cheap while ids ascend, and other orders still file correctly. A
    // repeated id keeps its last record: 3, 7, 3 leaves two entries, with 3 holding the third
    // record.
    for (auto& p : pending) out.insert_or_assign(out.end(), p.id, std::move(p.photo));
    return {};
}

// The kind is checked before either way is chosen, so a value that is not an object gives the same
// type error with workers or without.
json::Result<void> read_photos(json::Source& s, std::map<PhotoId, PhotoPtr>& out) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != json::Kind::Object) return json::fail(json::invalid_type(s.found(), "a map"));
    if (auto* workers = dynamic_cast<PhotoWorkers*>(s.context())) return read_photos(s, *workers, out);
    return s.for_each_field([&](std::string_view key, json::Source& value) -> json::Result<void> {
        auto id = model::detail::IdKeys<PhotoId>::parse(key);
        if (!id) return json::fail(std::move(id.error()));
        auto photo = std::make_shared<model::Photo>();
        if (auto r = json::Codec<model::Photo>::read(value, *photo); !r) return r;
        out.insert_or_assign(*id, std::move(photo));
        return {};
    });
}

}  // namespace

std::string Catalog::to_snapshot() const { return json::to_text(*this); }

json::Result<Catalog> Catalog::from_snapshot(std::string_view text) { return json::from_text<Catalog>(text); }

}  // namespace zorva::catalog

namespace zorva::json {

using catalog::Catalog;
using catalog::CatalogAccess;

// The photos are written by hand because the map holds pointers to records. Their keys come out in
// id order with nothing between, the form PhotoWorkers::pending_of can split on the pool.
void Codec<Catalog>::write(Writer& w, const Catalog& c) {
    w.begin_object();
    w.key("photos");
    w.begin_object();
    for (const auto& [id, photo] : c.photos()) {
        w.key(catalog::model::key_text(id.value));
        Codec<catalog::model::Photo>::write(w, *photo);
    }
    w.end_object();
    w.key("albums");
    Codec<std::map<catalog::AlbumId, catalog::model::Album>>::write(w, c.albums());
    w.key("next_photo");
    w.u64(c.next_photo());
    w.key("next_album");
    w.u64(c.next_album());
    // An empty map is left out, here and for the optional maps below; the reader accepts that
    // because their keys lie past REQUIRED. "next_stack" is written regardless, though the reader
    // does not insist on it.
    if (!c.stacks().empty()) {
        w.key("stacks");
        Codec<std::map<catalog::StackId, catalog::model::Stack>>::write(w, c.stacks());
    }
    w.key("next_stack");
    w.u64(c.next_stack());
    if (!c.label_names().empty()) {
        w.key("label_names");
        Codec<std::map<catalog::model::ColorLabel, std::string>>::write(w, c.label_names());
    }
    if (!c.browsed().empty()) {
        w.key("browsed");
        Codec<std::map<std::string, std::string>>::write(w, c.browsed());
    }
    if (!c.keyword_list().empty()) {
        w.key("keyword_list");
        Codec<std::map<std::string, catalog::keywords::ListedKeyword>>::write(w, c.keyword_list());
    }
    if (!c.folder_records().empty()) {
        w.key("folder_records");
        Codec<std::map<std::string, catalog::folders::FolderRecord>>::write(w, c.folder_records());
    }
    w.end_object();
}

Result<void> Codec<Catalog>::read(Source& s, Catalog& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind != Kind::Object) return fail(invalid_type(s.found(), "struct Catalog"));
    Catalog c;
    // Zeroed so that a counter the text lacks reads as 0 and not as a new catalog's starting
    // value. That matters for "next_stack", the one counter that may be absent.
    c.next_photo_ = 0;
    c.next_album_ = 0;
    c.next_stack_ = 0;
    using catalog::KEYS;
    using catalog::REQUIRED;
    std::bitset<KEYS.size()> seen;
    auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
        std::size_t i = 0;
        while (i < KEYS.size() && KEYS[i] != key) ++i;
        // An unknown key is passed over without an error.
        if (i == KEYS.size()) return {};
        // A repeated top-level key is an error, unlike a repeated photo id, where the last record
        // wins.
        if (seen[i]) return fail(duplicate_field(key));
        seen[i] = true;
        switch (i) {
            case 0: return catalog::read_photos(value, c.photos_);
            case 1: return Codec<std::map<catalog::AlbumId, catalog::model::Album>>::read(value, c.albums_);
            case 2: return Codec<std::uint64_t>::read(value, c.next_photo_);
            case 3: return Codec<std::uint64_t>::read(value, c.next_album_);
            case 4: return Codec<std::map<catalog::StackId, catalog::model::Stack>>::read(value, c.stacks_);
            case 5: return Codec<std::uint64_t>::read(value, c.next_stack_);
            case 6: return Codec<std::map<catalog::model::ColorLabel, std::string>>::read(value, c.label_names_);
            case 7: return Codec<std::map<std::string, std::string>>::read(value, c.browsed_);
            case 8:
                return Codec<std::map<std::string, catalog::keywords::ListedKeyword>>::read(value, c.keyword_list_);
            default:
                return Codec<std::map<std::string, catalog::folders::FolderRecord>>::read(value, c.folder_records_);
        }
    });
    if (!r) return r;
    for (std::size_t i = 0; i < REQUIRED; ++i)
        if (!seen[i]) return fail(missing_field(KEYS[i]));
    // Reached after every check, so a failed read leaves `out` as it was.
    out = std::move(c);
    return {};
}

}  // namespace zorva::json
