#pragma once
// One word of the free-text search with everything that does not depend on the photo
// worked out once per query: its key, its parsed number, flag or person, its folded text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "query/folded_search.h"
#include "query/reads.h"
#include "zorva/catalog/model/labels.h"

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query::detail {

// "<3", "=3", ">3" or "3": the comparison and the number.
struct Comparison {
    char op = '=';
    double n = 0;
};

// A name looked for among a photo's people: trimmed and lower-cased once.
class PersonName {
public:
    explicit PersonName(std::string_view name);
    bool named_in(const model::Photo& photo) const;

private:
    Needle wanted_;
};

class SearchWord {
public:
    // `folded` is fold_text of `word`.
    SearchWord(std::string_view word, std::string folded);
    bool matches(const model::Photo& photo) const;
    Reads reads() const;
    // What the word tests: the search texts, the rating alone, the keywords alone.
    bool tests_text() const { return test_ == Test::Text; }
    bool tests_rating() const { return test_ == Test::Rating; }
    bool tests_keywords() const { return test_ == Test::Keyword; }
    bool tests_iso() const { return test_ == Test::Iso; }

private:
    enum class Test : std::uint8_t {
        Never, Text, Rating, Iso, Aperture, Focal, Keyword, Person, Flag, Label, Kind, Date, Name, Lens, Camera,
        Edited, Copy,
    };
    Test test_ = Test::Text;
    Needle folded_;            // the whole word, for the text search
    std::string value_;        // the folded value after the key (the raw one for a date)
    std::optional<Needle> needle_;  // name, lens, camera: the value looked for
    std::optional<KeywordParent> keyword_;
    std::optional<PersonName> person_;
    Comparison comparison_;
    std::optional<model::Flag> flag_;
    bool yes_ = false;
};

}  // namespace zorva::catalog::query::detail
