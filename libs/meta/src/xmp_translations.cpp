// The languages of a language alternative besides the default one, as raw text to copy.

#include <optional>

#include "xmp_ascii.h"
#include "zorva/meta/xml.h"
#include "zorva/meta/xmp_merge.h"

namespace zorva::meta::xmp_merge {

namespace {

std::string_view local_name(std::string_view name) {
    std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The value is a view into the raw attributes with its references left as written. Attributes that
// can't be read are passed over.
std::optional<std::string_view> language_of(std::string_view raw_attrs) {
    xml::Attributes attrs(raw_attrs);
    while (auto a = attrs.next())
        if (*a && (*a)->name == "xml:lang") return (*a)->value;
    return std::nullopt;
}

}  // namespace

// Expects the text of one whole property: the property is at depth 1, its Alt at depth 2 and the
// items at depth 3. Languages and texts are copied still escaped. A reading error discards what
// was found so far and returns an empty list.
std::vector<std::pair<std::string, std::string>> translations(std::string_view property_text) {
    struct Candidate {
        std::string_view lang;
        std::size_t start;
    };
    std::vector<std::pair<std::string, std::string>> out;
    xml::Reader reader(property_text);
    std::size_t depth = 0;
    bool in_alt = false;
    std::optional<Candidate> candidate;
    for (;;) {
        auto ev = reader.next();
        if (!ev) return {};
        if (ev->kind == xml::Kind::Eof) return out;
        if (ev->kind == xml::Kind::Start) {
            ++depth;
            const std::string_view local = local_name(ev->name);
            if (depth == 2) in_alt = local == "Alt";
            // Any start tag clears the candidate, so an item with an element inside it is not
            // copied.
            candidate.reset();
            if (depth == 3 && in_alt && local == "li") {
                auto lang = language_of(ev->content);
                // A language holding one of these characters is left out, since it could not be
                // copied as it is between double quotes.
                if (lang && !detail::ascii_iequals(*lang, "x-default") && lang->find_first_of("<\"&") == std::string_view::npos)
                    candidate = Candidate{*lang, ev->end};
            }
        } else if (ev->kind == xml::Kind::End) {
            // The depth is still that of the closing element here; it goes down only after this
            // test.
            if (depth == 3 && candidate) {
                std::string_view item = property_text.substr(candidate->start, ev->start - candidate->start);
                // A '<' left in the item means a comment, CDATA section or other markup, so the
                // item is not plain text and is skipped.
                if (item.find('<') == std::string_view::npos) out.emplace_back(candidate->lang, item);
            }
            candidate.reset();
            if (depth > 0) --depth;
        }
    }
}

}  // namespace zorva::meta::xmp_merge
