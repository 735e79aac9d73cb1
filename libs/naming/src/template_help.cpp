// Templates turned into file and folder names, and the help shown beside a template field:
// the token table with live examples on a built-in sample photo.

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "name_parts.h"
#include "zorva/naming/tokens.h"

namespace zorva::naming {
namespace {

namespace zm = catalog::model;

struct Directive {
    const char* directive;
    const char* meaning;
};

// Help text only: the directives are carried out by the switch in format_date, so a new one must
// be added in both places.
constexpr std::array<Directive, 8> DATE_DIRECTIVES{{{"%Y", "year, 4 digits"},
                                                    {"%y", "year, 2 digits"},
                                                    {"%m", "month 01–12"},
                                                    {"%d", "day 01–31"},
                                                    {"%H", "hour 00–23"},
                                                    {"%M", "minute"},
                                                    {"%S", "second"},
                                                    {"%%", "a literal %"}}};

// The user reads these as promises about `expand` and the tokens, so a change of behaviour there
// needs a change here. The help test compares them word for word.
constexpr std::array<const char*, 6> NOTES{
    "The original extension is always added; {ext} only puts it inside the name as well.",
    "A blank template keeps the original names.",
    "{date} is the capture time; a photo without one uses the time it was imported.",
    "Missing metadata ({camera}, {title}…) leaves an empty gap; a name that comes out empty keeps the original name.",
    "Unknown tags stay as typed — check the preview for a {typo}.",
    "Characters not allowed in file names (/ \\ : * ? \" < > |) become -; an existing name gets -1, -2…."};

// The tag doubles as a template: token_help_json expands it for the sample photo to get the
// example, so "{seq:3}" shows "001". Aliases are only listed, never expanded here. The names
// themselves are recognised in `builtin`, which doesn't read this table.
const std::vector<TokenHelp>& token_table() {
    static const std::vector<TokenHelp> table{
        {"{name}", {"{filename}"}, "Original file name without its extension"},
        {"{num}", {}, "The number at the end of the original name (IMG_0042 → 0042)"},
        {"{seq}", {"{n}"}, "Sequence number, counting from the start number"},
        {"{seq:3}", {"{n:3}"}, "Sequence number zero-padded to N digits (1–9)"},
        {"{date}", {}, "Capture date as YYYYMMDD"},
        {"{date:%Y%m%d_%H%M%S}", {}, "Capture date and time in your own format (directives below)"},
        {"{folder}", {}, "Name of the folder the original is in"},
        {"{camera}", {}, "Camera make and model"},
        {"{lens}", {}, "Lens"},
        {"{iso}", {}, "ISO speed"},
        {"{rating}", {}, "Star rating (0–5)"},
        {"{title}", {}, "Title metadata"},
        {"{creator}", {}, "Creator metadata"},
        {"{ext}", {}, "Original extension without the dot"},
    };
    return table;
}

// Built once on first use and then shared, since token_example runs for each help row and each
// closed piece that unknown_tokens looks at.
const zm::Photo& sample() {
    static const zm::Photo photo = sample_photo();
    return photo;
}

}  // namespace

zm::Photo sample_photo() {
    // The last argument is the import time, deliberately unlike the capture time below: without a
    // capture time, "{date}" gives 20260120 instead of 20260114.
    zm::Photo p = zm::Photo::create(zm::PhotoId{0}, zm::Source::file("/Card/DCIM/IMG_0042.CR3"), "IMG_0042.CR3", "CR3",
                                    6000, 4000, "2026-01-20T10:00:00");
    p.captured = "2026-01-14T05:58:48";
    p.rating = 4;
    p.meta.camera = "Canon EOS R5";
    p.meta.lens = "RF24-70mm F2.8";
    p.meta.iso = 400;
    p.meta.title = "Harbour";
    p.meta.creator = "Maren Holt";
    return p;
}

std::string expand(std::string_view template_text, const zm::Photo& photo, std::uint64_t sequence) {
    // Sanitised before the extension is added, so a device name is caught in the stem: "con"
    // becomes "con_.CR3", not "con.CR3".
    std::string name = sanitize(expand_tokens(template_text, photo, sequence, 1));
    const NameParts parts = split_file_name(photo.file_name);
    // The fallback is sanitised too and may be empty as well: "....CR3" has the stem "...", which
    // leaves nothing, so the name becomes "photo.CR3".
    if (name.empty()) name = sanitize(parts.stem);
    if (name.empty()) name = "photo";
    // The extension comes from the file name, not from the template, so "{name}.{ext}" gives
    // "IMG_0042.CR3.CR3". A file without one gets no dot.
    if (!parts.ext.empty()) {
        name += '.';
        name += parts.ext;
    }
    return name;
}

std::vector<std::string> expand_folder(std::string_view template_text, const zm::Photo& photo,
                                       std::uint64_t sequence) {
    std::vector<std::string> out;
    // The template is split before its tokens are expanded, so a slash inside a value makes no
    // extra folder: the title "a/b" becomes the single folder "a-b".
    for (const std::string& part : folder_template_parts(template_text)) {
        std::string name = sanitize(expand_tokens(part, photo, sequence, 1));
        // An empty result still takes its level, so photos without a camera land in "unknown"
        // under "{camera}/{title}" instead of moving one folder up.
        out.push_back(name.empty() ? std::string("unknown") : std::move(name));
    }
    return out;
}

std::string token_example(std::string_view template_text) { return expand_tokens(template_text, sample(), 1, 1); }

std::vector<std::string> unknown_tokens(std::string_view template_text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const auto open = template_text.find('{', at);
        if (open == std::string_view::npos) break;
        // Pairs braces as expand_tokens_with does, from a '{' to the next '}', so "{a{name}" is
        // one unknown piece and an unclosed "{x" is not reported.
        const auto close = template_text.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string_view piece = template_text.substr(open, close - open + 1);
        // A token counts as unknown when expanding it changes nothing. This can't catch a known
        // one, because a piece holds no '}' before its end and the sample's values have none. The
        // comparison keeps letter case, so "{typo}" and "{Typo}" are both listed.
        if (token_example(piece) == piece && std::find(out.begin(), out.end(), piece) == out.end())
            out.emplace_back(piece);
        at = close + 1;
    }
    return out;
}

nlohmann::json token_help_json() {
    nlohmann::json directives = nlohmann::json::array();
    for (const Directive& d : DATE_DIRECTIVES) directives.push_back(date_directive_row(d.directive, d.meaning));
    nlohmann::json tokens = nlohmann::json::array();
    for (const TokenHelp& help : token_table()) tokens.push_back(token_help_row(help, token_example(help.tag)));
    // nlohmann::json sorts object keys, so the output order doesn't depend on the order written
    // here. The sample line repeats values from sample_photo by hand and must be changed with
    // them.
    return {{"dateDirectives", std::move(directives)},
            {"notes", NOTES},
            {"sample", "IMG_0042.CR3, captured 2026-01-14 05:58:48"},
            {"tokens", std::move(tokens)}};
}

}  // namespace zorva::naming
