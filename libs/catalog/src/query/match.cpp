/*
 * Decides whether a photo passes a filter. prepare works out once what would otherwise be redone
 * for each photo: folded words, the folder key, the id set, the rules and the present time.
 * matches_in then runs its tests in turn and stops at the first that fails, ending with the
 * searched words. A Prepared belongs to the filter that made it, so prepare again after changing
 * the filter.
 */
#include <algorithm>

#include "model/ascii.h"
#include "query/folded_search.h"
#include "query/prepared_texts.h"
#include "query/search_word.h"
#include "rules/borrowed_now.h"
#include "rules/prepared_rules.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/catalog/query/smart_album.h"
#include "zorva/catalog/query/text.h"
#include "zorva/catalog/query/words.h"
#include "zorva/catalog/rules/evaluate.h"

namespace zorva::catalog::query {
namespace {

std::optional<std::string> library_key_of(const Filter& f) {
    // A blank folder counts as no folder test, so it gives no key and matches_in skips that step.
    if (!f.library_folder || catalog::detail::trim_white(*f.library_folder).empty()) return std::nullopt;
    return folder_key(*f.library_folder);
}

bool words_match(const model::Photo& photo, const Filter& f, const Prepared& prepared) {
    // Uses the most prepared form at hand and folds the words on the spot when there is none.
    // Every word has to match, so a blank search accepts each photo.
    if (prepared.texts) {
        for (const auto& word : prepared.texts->words)
            if (!word.matches(photo)) return false;
        return true;
    }
    if (prepared.words) {
        for (const auto& [word, folded] : *prepared.words)
            if (!token_matches(photo, word, folded)) return false;
        return true;
    }
    for (const auto word : catalog::detail::split_white(f.text))
        if (!token_matches(photo, word, fold_text(word))) return false;
    return true;
}

// An album counts as well as the rules, because a smart album may have rules of its own that
// depend on the present.
bool should_fix_now(const Filter& f) { return f.depends_on_now() || f.album || (f.rule_set && !f.rule_set->albums_tested().empty()); }

}  // namespace

detail::PreparedTexts::PreparedTexts(const Filter& f) {
    using detail::Part;
    for (const auto word : catalog::detail::split_white(f.text)) {
        // Unlike the pairs in prepared_with, these words are kept ready to match, and each one
        // reports which parts of a photo it reads.
        words.emplace_back(word, fold_text(word));
        reads.add(words.back().reads());
    }
    // matches_in dereferences keyword, person and lens without a test once texts exist, so each
    // must be set here whenever the filter has that field.
    if (f.keyword) {
        keyword.emplace(*f.keyword);
        reads.add(Part::Keywords);
    }
    if (f.person) {
        person.emplace(*f.person);
        reads.add(Part::Regions);
    }
    if (f.lens) {
        lens.emplace(base::to_lower(*f.lens));
        reads.add(Part::Lens);
    }
    if (f.folder || f.library_folder) reads.add(Part::Source);
    if (f.merged) reads.add(Part::FileName);
    if (f.date_from || f.date_to || f.date) reads.add(Part::Captured);
    if (f.imported || f.imported_from) reads.add(Part::Imported);
    if (f.camera) reads.add(Part::Camera);
}

namespace {

Prepared prepared_with(const Filter& f, std::optional<std::string> now) {
    Prepared p;
    p.library_key = library_key_of(f);
    // A set makes each lookup cheap when the list is long. An empty list means no restriction, so
    // no set is made.
    if (!f.only.empty()) p.only_ids.emplace(f.only.begin(), f.only.end());
    std::vector<std::pair<std::string, std::string>> folded;
    for (const auto word : catalog::detail::split_white(f.text)) folded.emplace_back(word, fold_text(word));
    p.words = std::move(folded);
    // Has to come before the rules are prepared, since they are given p.now.
    p.now = std::move(now);
    auto texts = std::make_shared<detail::PreparedTexts>(f);
    if (f.rule_set) {
        p.rules = std::make_shared<const rules::detail::PreparedRules>(*f.rule_set, p.now);
        // The rules read photos too, so their parts join those of the filter before the texts are
        // stored.
        texts->reads.add(p.rules->reads());
    }
    p.texts = std::move(texts);
    return p;
}

}  // namespace

Filter::Filter(const Filter&) = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(const Filter&) = default;
Filter& Filter::operator=(Filter&&) noexcept = default;
Filter::~Filter() = default;

Prepared Filter::prepare() const {
    // The clock is read once for the whole query, so photos matched early and late are judged by
    // the same moment. Filters that do not need the time do not read it.
    return prepared_with(*this, should_fix_now(*this) ? std::optional<std::string>(rules::now()) : std::nullopt);
}

Prepared Filter::prepare(std::string now) const { return prepared_with(*this, std::move(now)); }

// Each test has a fallback for what prepared lacks, except the library folder, which is tested
// only when library_key is set. Trashed photos match only a filter that asks for deleted ones, and
// the reverse.
bool Filter::matches_in(const model::Photo& photo, const CatalogContext& catalog, const Prepared& prepared) const {
    // 1-2: the trash and the folder decide first.
    if (photo.deleted != deleted) return false;
    if (folder) {
        const auto* file = photo.source.as_file();
        // A photo whose source is not a file is in no folder.
        if (!file || !in_folder(file->path, *folder, subfolders)) return false;
    } else if (photo.local && !photo.deleted) {
        // Without a folder in the filter, a local photo can pass only as part of the trash.
        return false;
    }
    // 3-7
    if (rating != 0) {
        // A filter rating of 0 skips this switch. With AtMost and 2, a photo rated 0 passes.
        switch (rating_op) {
            case RatingOp::AtLeast:
                if (photo.rating < rating) return false;
                break;
            case RatingOp::Exactly:
                if (photo.rating != rating) return false;
                break;
            case RatingOp::AtMost:
                if (photo.rating > rating) return false;
                break;
        }
    }
    if (flag && *flag != photo.flag) return false;
    // Compares optionals: a photo without a label differs from the label asked for and fails.
    if (label && photo.label != label) return false;
    if (kind && *kind != photo.kind) return false;
    if (edited && *edited != photo.is_edited()) return false;
    // 8: the rules, with the query's present also fixed for the smart albums they reach.
    if (rule_set) {
        bool holds;
        if (prepared.rules) {
            // Declared outside the if below so that it lives until the rules have been matched.
            std::optional<rules::detail::BorrowedNow> fixed;
            if (prepared.now) fixed.emplace(*prepared.now);
            holds = prepared.rules->matches(photo, catalog);
        } else {
            holds = prepared.now ? rule_set->matches(photo, catalog, *prepared.now) : rule_set->matches(photo, catalog);
        }
        if (!holds) return false;
    }
    // 9-12
    if (!labels.empty() && (!photo.label || std::find(labels.begin(), labels.end(), *photo.label) == labels.end()))
        return false;
    if (!only.empty()) {
        // The set and the list give the same answer; the list is searched when nothing was
        // prepared.
        const bool listed = prepared.only_ids ? prepared.only_ids->contains(photo.id)
                                              : std::find(only.begin(), only.end(), photo.id) != only.end();
        if (!listed) return false;
    }
    if (merged) {
        const auto kind_of = merged_kind(photo.file_name);
        // "any" accepts whatever kind the file name shows, but a name that shows none still fails.
        if (!kind_of || (*merged != "any" && *merged != *kind_of)) return false;
    }
    if (album) {
        // The album's contents may depend on the present, so the query's time stays in force while
        // the catalog looks.
        std::optional<rules::detail::BorrowedNow> fixed;
        if (prepared.now) fixed.emplace(*prepared.now);
        if (!catalog.album_contains(*album, photo)) return false;
    }
    // 13-16
    if (date_from && (!photo.captured || *photo.captured < *date_from)) return false;
    if (date_to) {
        if (!photo.captured) return false;
        // The capture time is cut to the length of date_to, which makes the end inclusive: a
        // seven-byte end is compared with the first seven bytes, and equal ones pass. Uncut, the
        // longer text would count as greater and fail.
        std::string_view cut = *photo.captured;
        // The cut is made only between characters; otherwise the whole text is compared.
        if (date_to->size() < cut.size() && catalog::detail::on_boundary(cut, date_to->size()))
            cut = cut.substr(0, date_to->size());
        if (cut > *date_to) return false;
    }
    if (lens) {
        // The lens may match in part, in any letter case; the camera further down must match as a
        // whole name.
        const bool holds = prepared.texts ? detail::contains_lowered(photo.meta.lens, *prepared.texts->lens)
                                          : detail::contains_lowered(photo.meta.lens, detail::Needle(base::to_lower(*lens)));
        if (!holds) return false;
    }
    // date is a prefix, so a shorter one covers a longer period. A photo without a capture time
    // fails.
    if (date && (!photo.captured || !std::string_view(*photo.captured).starts_with(*date))) return false;
    // 17: the library folder.
    if (prepared.library_key) {
        const auto* file = photo.source.as_file();
        // A view of the file's path, so nothing is copied; photo_in_root turns away a photo
        // without one.
        const std::optional<std::string_view> path =
            file ? std::optional<std::string_view>(file->path) : std::nullopt;
        if (!photo_in_root(path, photo.local, *prepared.library_key)) return false;
    }
    // 18-22
    if (imported && !std::string_view(photo.imported).starts_with(*imported)) return false;
    // Compared as text, with the start itself included.
    if (imported_from && photo.imported < *imported_from) return false;
    if (keyword) {
        const auto& kws = photo.meta.keywords;
        // Gives a parent made on the spot a place to live while the reference below uses it; with
        // prepared texts it stays empty.
        std::optional<detail::KeywordParent> own;
        const auto& parent = prepared.texts ? *prepared.texts->keyword : own.emplace(*keyword);
        // One keyword at or under the parent is enough; a photo without keywords fails.
        if (std::none_of(kws.begin(), kws.end(), [&](const std::string& k) { return parent.holds(k); })) return false;
    }
    if (person && !(prepared.texts ? prepared.texts->person->named_in(photo) : has_person(photo, *person)))
        return false;
    if (camera && !model::detail::equal_ignoring_ascii_case(photo.meta.camera, *camera)) return false;
    // 23: every searched word.
    return words_match(photo, *this, prepared);
}

bool smart_album_contains(const model::Album& album, const model::Photo& photo, const CatalogContext& catalog) {
    // A trashed photo is in no smart album, even one whose filter asks for deleted photos.
    if (!album.smart || photo.deleted) return false;
    const Filter& filter = *album.smart;
    return rules::smart_album_holds(album.id, photo.id, [&] {
        Prepared prepared;
        // The one prepared value that matches_in cannot do without: if it were missing, the
        // library folder would go untested and the album would take photos from outside it. The
        // rest is worked out during the match.
        prepared.library_key = library_key_of(filter);
        return filter.matches_in(photo, catalog, prepared);
    });
}

}  // namespace zorva::catalog::query
