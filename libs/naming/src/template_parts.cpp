// The small parts of file-name templates: a name's characters cleaned, a folder template
// split into folders, and the rows of the template help.

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/naming/tokens.h"

namespace zorva::naming {

// '-' maps to itself, so file_name_error can compare input and result to find a forbidden
// character.
char32_t clean_name_char(char32_t c) {
    switch (c) {
        case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
            return U'-';
        default: break;
    }
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return U'-';
    return c;
}

std::vector<std::string> folder_template_parts(std::string_view folder_template) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is inclusive so that an empty template or a trailing separator ends with one empty
    // part, which is then dropped.
    while (start <= folder_template.size()) {
        const auto end = folder_template.find_first_of("/\\", start);
        const auto part = base::trim_white(
            folder_template.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!part.empty() && part != "." && part != "..") parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

nlohmann::json token_help_row(const TokenHelp& help, std::string_view example) {
    return {{"tag", help.tag}, {"aliases", help.aliases}, {"meaning", help.meaning}, {"example", std::string(example)}};
}

nlohmann::json date_directive_row(std::string_view directive, std::string_view meaning) {
    // A braced list of pairs that start with a string becomes a JSON object, not an array.
    return {{"directive", std::string(directive)}, {"meaning", std::string(meaning)}};
}

}  // namespace zorva::naming
