/*
 * Builds the ordered list of download bases and reads the range header of a partial response.
 * Candidates from the environment value, the list file and the built-in entries pass in that order
 * through one filter, so an earlier source takes the front places and can fill the list before a
 * later one is looked at. The range parser shares no state with this and answers nullopt for text
 * it cannot read.
 */
#include <optional>

#include "zorva/base/unicode.h"
#include "zorva/fetch/download.h"
#include "zorva/fetch/http/url.h"
#include "zorva/fsx/read.h"

namespace zorva::fetch {
namespace {

constexpr std::size_t MAX_BASES = 16;
constexpr std::uint64_t LIST_FILE_CAP = 65'535;  // a file of 64 KiB or more is ignored

// A candidate that is empty, unparsable, repeated or beyond the limit is dropped without a report.
// Slashes go first, so two spellings that differ only in trailing slashes count as one base.
void add(std::vector<std::string>& list, std::string_view candidate) {
    candidate = base::trim_white(candidate);
    while (candidate.ends_with('/')) candidate.remove_suffix(1);
    if (candidate.empty() || list.size() >= MAX_BASES || !http::Url::parse(candidate)) return;
    if (std::find(list.begin(), list.end(), candidate) != list.end()) return;
    list.emplace_back(candidate);
}

}  // namespace

std::vector<std::string> mirrors(std::optional<std::string_view> environment_value,
                                 const std::optional<std::filesystem::path>& list_file,
                                 std::span<const std::string> builtin) {
    std::vector<std::string> list;
    if (environment_value) {
        std::string_view rest = *environment_value;
        // Two separators in a row give an empty piece, which add drops: "a, b" passes "a", "" and
        // "b". The piece after the last separator is left for the call below.
        for (std::size_t cut; (cut = rest.find_first_of(", \t\n")) != std::string_view::npos; rest.remove_prefix(cut + 1))
            add(list, rest.substr(0, cut));
        add(list, rest);
    }
    if (list_file) {
        if (const auto text = fsx::read_regular(*list_file, LIST_FILE_CAP); text && base::is_valid_utf8(*text)) {
            std::string_view rest = *text;
            while (!rest.empty()) {
                // A last line without a newline gives npos, which the minimum turns into the end
                // of the text.
                const std::size_t end = std::min(rest.find('\n'), rest.size());
                std::string_view line = rest.substr(0, end);
                if (line.ends_with('\r')) line.remove_suffix(1);
                // Without a '#', find gives npos and substr keeps the whole line.
                add(list, line.substr(0, line.find('#')));
                // On a last line without a newline, end + 1 lies past the text, and remove_prefix
                // must not go beyond the size.
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
        }
    }
    for (const std::string& b : builtin) add(list, b);
    return list;
}

std::optional<ContentRange> parse_content_range(std::string_view text) {
    const auto number = [](std::string_view t) -> std::optional<std::uint64_t> {
        t = base::trim_white(t);
        if (t.starts_with('+')) t.remove_prefix(1);
        if (t.empty()) return std::nullopt;
        std::uint64_t v = 0;
        for (const char c : t) {
            if (c < '0' || c > '9') return std::nullopt;
            const auto d = static_cast<std::uint64_t>(c - '0');
            // Tested before multiplying, so nothing wraps: 18446744073709551615 is accepted and
            // 18446744073709551616 is refused.
            if (v > (UINT64_MAX - d) / 10) return std::nullopt;
            v = v * 10 + d;
        }
        return v;
    };
    text = base::trim_white(text);
    if (!text.starts_with("bytes")) return std::nullopt;
    text = base::trim_white(text.substr(5));
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view span = text.substr(0, slash);
    const std::size_t dash = span.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first = number(span.substr(0, dash));
    const auto last = number(span.substr(dash + 1));
    // "bytes 0-499/1234" yields 0 and 1234; the 499 serves only this check and is not returned. A
    // range of "*" has no dash and was refused above.
    if (!first || !last || *last < *first) return std::nullopt;
    const std::string_view total = base::trim_white(text.substr(slash + 1));
    if (total == "*") return ContentRange{*first, std::nullopt};
    const auto whole = number(total);
    if (!whole) return std::nullopt;
    return ContentRange{*first, *whole};
}

}  // namespace zorva::fetch
