/*
 * Reads and writes keyword lists as tab-indented text, where the number of tabs is the depth,
 * {braces} hold a synonym and [brackets] mark a keyword left out of export. Parsing feeds each
 * non-blank line to a Reader that tracks the open keywords by depth; the first broken rule ends
 * the parse with its line number. Writing walks the tree depth first and sets aside what the
 * Reader would refuse or read differently. The two halves share one format, so a change to either
 * needs the other checked.
 */
#include "zorva/catalog/keywords/list_text.h"

#include <unordered_map>

#include <fmt/format.h>

#include "keywords/control.h"
#include "utf8_scan.h"
#include "zorva/catalog/keywords/lookups.h"
#include "zorva/catalog/keywords/paths.h"

namespace zorva::catalog::keywords {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// "a\r\nb\rc" becomes "a\nb\nc": a CR LF pair counts as one line end, which keeps reported line
// numbers right.
std::string unify_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Needs two characters, so a lone brace is a plain name and the callers' substr(1, size - 2) stays
// in range.
bool wrapped(std::string_view s, char open, char close) {
    return s.size() >= 2 && s.front() == open && s.back() == close;
}

struct Reader {
    std::vector<ListEntry> entries;
    std::unordered_map<std::string, std::size_t> index;  // lower-cased path -> entry

    // Holds an index, not a pointer, since entries reallocates as it grows.
    struct Open {
        std::string path;
        std::size_t entry;
    };
    std::vector<Open> chain;  // one per depth

    // Empty on success, else the rule the line breaks.
    std::string_view line(std::string_view line) {
        std::size_t tabs = 0;
        while (tabs < line.size() && line[tabs] == '\t') ++tabs;
        const std::string_view after = line.substr(tabs);
        if (!after.empty() && after.front() == ' ') return "keywords are indented with tabs, one per level, not spaces";
        if (detail::has_control(after)) return "a control character in a keyword";
        const std::string_view content = catalog::detail::trim_white(after);

        // A synonym belongs to the open keyword one level up and leaves the chain alone. With
        // Animals and Cat open, "\t{Fauna}" goes to chain[0], Animals, though Cat came last.
        if (wrapped(content, '{', '}')) {
            if (tabs < 1 || chain.size() < tabs) return "a synonym (in braces) goes one tab under its keyword";
            const std::string_view synonym = catalog::detail::trim_white(content.substr(1, content.size() - 2));
            if (synonym.empty()) return {};
            if (synonym.find('|') != std::string_view::npos)
                return "\u201C|\u201D separates a keyword's levels: a synonym can't hold one";
            auto& synonyms = entries[chain[tabs - 1].entry].info.synonyms;
            for (const auto& s : synonyms)
                if (same(s, synonym)) return {};
            synonyms.emplace_back(synonym);
            return {};
        }

        // A tab count equal to the chain's size opens a child; a larger one would skip a level.
        // While the chain is empty, a keyword can have no tab.
        if (tabs > chain.size()) return "indented more than one tab below the keyword above it";
        if (tabs >= MAX_LIST_DEPTH) return "keywords nest 64 levels deep at most";
        std::string_view name = content;
        const bool hidden = wrapped(content, '[', ']');
        if (hidden) {
            name = catalog::detail::trim_white(content.substr(1, content.size() - 2));
            if (name.empty()) return "a keyword needs a name";
        }
        if (name.find('|') != std::string_view::npos)
            return "\u201C|\u201D separates a keyword's levels: a name can't hold one";

        // Closes the open keywords at this depth and deeper. With Animals and Cat open, "\tDog"
        // leaves Animals open and gives "Animals|Dog".
        chain.resize(tabs);
        std::string path = chain.empty() ? std::string(name) : chain.back().path + "|" + std::string(name);
        // A repeated path reuses its first entry, whose spelling the children then inherit.
        // Brackets on one occurrence hide the keyword even if another is plain.
        auto [it, fresh] = index.try_emplace(key_of(path), entries.size());
        if (fresh) entries.push_back({path, KeywordInfo{}});
        ListEntry& entry = entries[it->second];
        if (hidden) entry.info.include_on_export = false;
        chain.push_back({entry.path, it->second});
        return {};
    }
};

struct Writer {
    const KeywordList& list;
    KeywordListFile out;

    void write(std::span<const KeywordNode> nodes, std::size_t depth) {
        for (const auto& node : nodes) {
            // Skipping a node skips its children too; unwritable gets the node's path alone.
            if (depth >= MAX_LIST_DEPTH || !writable_name(node.name)) {
                out.unwritable.push_back(node.path);
                continue;
            }
            // A keyword in the tree but not in the list has no info, so defaults apply.
            const KeywordInfo info = keyword_info(list, node.path).value_or(KeywordInfo{});
            const std::string tabs(depth, '\t');
            out.text += tabs;
            out.text += info.include_on_export ? node.name : "[" + node.name + "]";
            out.text += '\n';
            out.written.push_back(node.path);
            std::vector<std::string_view> done;
            for (const auto& raw : info.synonyms) {
                const std::string_view synonym = catalog::detail::trim_white(raw);
                if (synonym.empty()) continue;
                bool repeat = false;
                // Repeats are dropped before the check below, so a synonym that can't be written
                // is reported once.
                for (auto d : done) repeat = repeat || same(d, synonym);
                if (repeat) continue;
                done.push_back(synonym);
                if (detail::has_control(synonym) || synonym.find('|') != std::string_view::npos) {
                    out.unwritable.push_back(fmt::format("{} {{{}}}", node.path, synonym));
                    continue;
                }
                out.text += tabs;
                out.text += "\t{";
                out.text += synonym;
                out.text += "}\n";
            }
            write(node.children, depth + 1);
        }
    }

    // Refuses names that would not survive a reread: outer white space is trimmed, braces and
    // brackets change the meaning, and a BOM is stripped at the start of the text.
    static bool writable_name(std::string_view name) {
        return !name.empty() && catalog::detail::trim_white(name) == name && !detail::has_control(name) &&
               !name.starts_with(BOM) && !wrapped(name, '{', '}') && !wrapped(name, '[', ']');
    }
};

}  // namespace

std::expected<std::vector<ListEntry>, CatalogError> parse_keyword_list(std::string_view text) {
    if (text.size() > 2 && text.starts_with(BOM)) text.remove_prefix(BOM.size());
    const std::string unified = unify_line_ends(text);
    const std::string_view all = unified;
    Reader reader;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start <= all.size()) {
        const auto end = std::min(all.find('\n', start), all.size());
        const std::string_view line = all.substr(start, end - start);
        ++number;
        start = end + 1;
        if (catalog::detail::trim_white(line).empty()) continue;
        if (auto why = reader.line(line); !why.empty())
            return std::unexpected(CatalogError::invalid(fmt::format("line {}: {}", number, why)));
    }
    return std::move(reader.entries);
}

KeywordListFile write_keyword_list(std::span<const KeywordNode> roots, const KeywordList& list) {
    Writer writer{list, {}};
    writer.write(roots, 0);
    return std::move(writer.out);
}

}  // namespace zorva::catalog::keywords
