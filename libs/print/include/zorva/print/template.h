#pragma once
// The print settings, everything that describes a print apart from its photos, and the
// user's named templates of them. The session holds one current value in memory; templates
// are kept in the library's "prefs.json" under "printTemplates". A template holds its
// settings as the JSON value it was saved as, so that one that no longer reads still lists
// (and fails only when applied); a stored entry that is not a template at all is kept too,
// as a damaged entry written back unchanged.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"
#include "zorva/print/compose.h"
#include "zorva/print/error.h"
#include "zorva/print/layout.h"
#include "zorva/print/print_color.h"

namespace zorva::print::template_ {

inline constexpr std::size_t MAX_TEMPLATES = 200;
inline constexpr std::size_t MAX_NAME_CHARS = 80;

struct PrintSettings {
    layout::Layout layout;
    compose::ImageSettings image;
    compose::PageStyle page;
    layout::Guides guides;
    PrintJob job;

    // The first failure of the layout, border, stroke, grid size, ppi and colour checks. As
    // the layout's check does, a success raises "nextId" above every cell id.
    print::PrintResult<void> validate();
    friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};

// White space trimmed; 1 to 80 characters without control characters.
print::PrintResult<std::string> clean_name(std::string_view name);

struct PrintTemplate {
    std::string name;
    // A PrintSettings' JSON form without "guides" and without any cell's photo.
    json::Boxed settings = json::Boxed::object();

    // An entry of the stored list that did not read as a template: the reader's message and
    // the entry as it was, which is what gets written back.
    struct Damage {
        std::string error;
        json::Boxed stored;
        friend bool operator==(const Damage&, const Damage&) = default;
    };
    std::optional<Damage> damaged;

    // Validates a copy of the settings, clears its cells' photos and drops its guides.
    static print::PrintResult<PrintTemplate> create(std::string_view name, const PrintSettings& settings);
    // The settings the template describes, with `guides` in place of any; errors read
    // "template `{name}`: …".
    print::PrintResult<PrintSettings> settings_with(const layout::Guides& guides) const;

    friend bool operator==(const PrintTemplate&, const PrintTemplate&) = default;
};

constexpr auto json_record(std::type_identity<PrintSettings>) {
    using json::field;
    using S = PrintSettings;
    return json::record("PrintSettings", field("layout", &S::layout), field("image", &S::image),
                        field("page", &S::page), field("guides", &S::guides), field("job", &S::job))
        .deny_unknown_keys();
}

}  // namespace zorva::print::template_

namespace zorva::json {

// {"name", "settings"}, or a damaged entry's stored value. Reading never fails on a
// well-formed value: what is not a template becomes a damaged entry.
template <>
struct Codec<print::template_::PrintTemplate> {
    static void write(Writer& w, const print::template_::PrintTemplate& v);
    static Result<void> read(Source& s, print::template_::PrintTemplate& out);
};

}  // namespace zorva::json
