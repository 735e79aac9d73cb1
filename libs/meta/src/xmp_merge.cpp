/*
 * Puts the owned properties of a new XMP packet into an old one, copying the old text outside the
 * edits unchanged. merge_xmp() scans both packets, Merger turns the scans into text edits, apply()
 * splices these into the old text, and check() parses the result so that a lost value becomes an
 * error instead of output. The scans hold byte offsets, so the texts must stay as they were when
 * scanned. A byte-order mark is therefore taken off before the scan and put back by apply().
 */
#include "zorva/meta/xmp_merge.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "text.h"
#include "xmp_ascii.h"
#include "zorva/meta/xmp.h"

namespace zorva::meta::xmp_merge {

namespace {

// Replaces the bytes from start up to, not including, end. Equal offsets make an insertion, and an
// empty text makes a deletion.
struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
};

XmpError malformed(std::string what) { return XmpError::malformed(std::move(what)); }

// A pattern ending in "*" matches by prefix, so "exif:*" covers "exif:Flash"; any other must equal
// the name.
bool matches(std::span<const std::string_view> patterns, std::string_view name) {
    return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) {
        return p.ends_with('*') ? name.starts_with(p.substr(0, p.size() - 1)) : name == p;
    });
}

// A default-namespace declaration reads as a property name when its namespace is a known
// one ("xmlns" under our own namespace would be "bn:xmlns"); the written name tells.
bool meta(const Attr& a) { return is_meta_attr(a.canonical) || a.name == "xmlns" || a.name.starts_with("xmlns:"); }

// True at the end of the text or where the byte is not a UTF-8 continuation byte (binary
// 10xxxxxx), so a cut there does not split a character.
bool boundary(std::string_view s, std::size_t at) {
    return at == s.size() || (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80);
}

bool valid_span(std::string_view s, std::size_t start, std::size_t end) {
    return start <= end && end <= s.size() && boundary(s, start) && boundary(s, end);
}

// Back over the blanks before an element and the line break before them.
std::size_t moved_back(std::string_view s, std::size_t at) {
    while (at > 0 && (s[at - 1] == ' ' || s[at - 1] == '\t')) --at;
    // "\r\n" goes as one break. If something else stands before the element on its line, only the
    // blanks go.
    if (at > 0 && s[at - 1] == '\n') {
        --at;
        if (at > 0 && s[at - 1] == '\r') --at;
    }
    return at;
}

// A value written in single quotes may hold a double quote, which would end the value now that it
// is written in double quotes. "&" is copied as it stands, so references already in the raw text
// are not escaped twice.
std::string quote_escaped(std::string_view raw) {
    std::string out;
    for (char c : raw) {
        if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Writes the tag anew without the dropped attributes; drop must have one entry for each of
// d.attrs.
std::string start_tag(const Desc& d, const std::vector<bool>& drop) {
    std::string out = "<" + d.name;
    for (std::size_t i = 0; i < d.attrs.size(); ++i)
        if (!drop[i]) out.append("\n    ").append(d.attrs[i].name).append("=\"").append(quote_escaped(d.attrs[i].value)).append("\"");
    out += d.self_closing ? "/>" : ">";
    return out;
}

// Works out the edits but changes no text. It keeps views and references to the texts, scans and
// rules, which must outlive it. carried() is complete only after edits() has run.
class Merger {
public:
    // fresh_scan must hold at least one description, as front() needs one; merge_xmp() checks this
    // first.
    Merger(std::string_view old_text, const Scan& old_scan, std::string_view fresh, const Scan& fresh_scan,
           const MergeRules& rules)
        : old_(old_text), old_scan_(old_scan), fresh_(fresh), new_desc_(fresh_scan.descs.front()), rules_(rules) {
        for (const Prop& p : new_desc_.props) new_names_.insert(p.name);
    }

    std::expected<std::vector<Edit>, XmpError> edits() {
        std::vector<Edit> out;
        for (const Desc& d : old_scan_.descs) removals(d, out);
        auto block = new_block();
        if (!block) return std::unexpected(std::move(block.error()));
        if (!block->empty()) {
            // Right after the last visible character before rdf_end, so the white space that stood
            // before the closing tag now follows the new block.
            const std::size_t at = content_end(old_.substr(0, old_scan_.rdf_end));
            out.push_back({at, at, std::move(*block)});
        }
        return out;
    }

    const std::set<std::string, std::less<>>& carried() const { return carried_; }

private:
    // The two lists differ when the new packet lacks the property: a name under "always" is still
    // removed from the old text, one under "when_present" stays.
    bool owned(std::string_view name) const {
        return matches(rules_.always, name) || (matches(rules_.when_present, name) && new_names_.contains(name));
    }

    void removals(const Desc& d, std::vector<Edit>& out) const {
        std::vector<bool> drop_attr(d.attrs.size());
        bool any_attr = false, all_attrs = true, any_prop = false, all_props = true;
        for (std::size_t i = 0; i < d.attrs.size(); ++i) {
            // Namespace declarations and RDF's own attributes are not properties: they are never
            // dropped singly, but they do not keep an otherwise emptied description alive either.
            const bool is_meta = meta(d.attrs[i]);
            drop_attr[i] = !is_meta && owned(d.attrs[i].canonical);
            any_attr = any_attr || drop_attr[i];
            all_attrs = all_attrs && (is_meta || drop_attr[i]);
        }
        for (const Prop& p : d.props) {
            const bool drop = owned(p.name);
            any_prop = any_prop || drop;
            all_props = all_props && drop;
        }
        // Must come before the next test: a description with no properties leaves both "all" flags
        // true and would be deleted although nothing in it is owned.
        if (!any_attr && !any_prop) return;
        if (all_attrs && all_props) {
            // One edit covers the whole element. Returning here matters, since further edits
            // inside it would overlap and make apply() fail.
            out.push_back({moved_back(old_, d.tag_start), d.end, {}});
            return;
        }
        // Something in the description has to stay, so its start tag is rewritten and the owned
        // elements are cut out singly.
        if (any_attr) out.push_back({d.tag_start, d.tag_end, start_tag(d, drop_attr)});
        for (const Prop& p : d.props)
            if (owned(p.name)) out.push_back({moved_back(old_, p.start), p.end, {}});
    }

    // The new description of the owned properties; empty when it would hold none.
    std::expected<std::string, XmpError> new_block() {
        std::string block = "\n  <rdf:Description rdf:about=\"\"\n    xmlns:rdf=\"";
        // Relies on entry 1 of the table being the rdf namespace.
        block.append(xmp::NAMESPACES[1].uri).append("\"");
        // The properties are copied as text, so the prefixes they use must be declared here too.
        // xmlns:rdf is left out because it is written above, and a repeated attribute is not
        // well-formed XML.
        for (const Attr& a : new_desc_.attrs)
            if (a.name.starts_with("xmlns:") && a.name != "xmlns:rdf")
                block.append("\n    ").append(a.name).append("=\"").append(quote_escaped(a.value)).append("\"");
        block += ">";
        bool any = false;
        for (const Prop& p : new_desc_.props) {
            // Both lists count here without a look at new_names_, since these names come from the
            // new packet itself.
            if (!matches(rules_.always, p.name) && !matches(rules_.when_present, p.name)) continue;
            if (!valid_span(fresh_, p.start, p.end)) return std::unexpected(malformed("bad property span"));
            block.append("\n   ").append(with_languages(p.name, fresh_.substr(p.start, p.end - p.start)));
            any = true;
        }
        if (!any) return std::string();
        block += "\n  </rdf:Description>";
        return block;
    }

    // The property's text with the old text's other languages before its closing container.
    std::string with_languages(const std::string& name, std::string_view text) {
        // Text without this closing tag is returned as it is, with nothing carried over.
        const std::size_t at = text.rfind("</rdf:Alt>");
        if (at == std::string_view::npos) return std::string(text);
        std::set<std::string> languages;
        for (const auto& item : translations(text)) languages.insert(detail::ascii_lower(item.first));
        std::string carried;
        for (const Desc& d : old_scan_.descs) {
            for (const Prop& p : d.props) {
                if (p.name != name) continue;
                std::string_view old_prop = valid_span(old_, p.start, p.end) ? old_.substr(p.start, p.end - p.start) : "";
                for (const auto& [lang, raw] : translations(old_prop)) {
                    // insert() both tests and records, so the new packet's languages win, and
                    // among old descriptions the first one with a language does. Tags are compared
                    // in lower case: if the new text has "en-US", an old "en-us" is not carried,
                    // while an old "fr" is.
                    if (!languages.insert(detail::ascii_lower(lang)).second) continue;
                    carried.append(" <rdf:li xml:lang=\"").append(lang).append("\">").append(raw);
                    carried.append("</rdf:li>\n    ");
                }
            }
        }
        if (carried.empty()) return std::string(text);
        // Tells check() that this property may hold more values than the new packet gave it.
        carried_.insert(name);
        std::string out(text.substr(0, at));
        return out.append(carried).append(text.substr(at));
    }

    // The end of the text before `s`'s trailing white space.
    static std::size_t content_end(std::string_view s) {
        // The trimmed view points into s, so the pointer difference is the length of the leading
        // white space, which has to be added back to get an offset into s.
        std::string_view t = detail::trim(s);
        return t.empty() ? 0 : static_cast<std::size_t>(t.data() - s.data()) + t.size();
    }

    std::string_view old_;
    const Scan& old_scan_;
    std::string_view fresh_;
    const Desc& new_desc_;
    const MergeRules& rules_;
    std::set<std::string, std::less<>> new_names_;
    std::set<std::string, std::less<>> carried_;
};

// Copies the old text in one forward pass, which needs the edits sorted by position. The sort is
// stable, so edits with the same span keep the order in which they were made.
std::expected<std::string, XmpError> apply(std::string_view bom, std::string_view old, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return std::tie(a.start, a.end) < std::tie(b.start, b.end); });
    std::string out;
    out.reserve(bom.size() + old.size() + 4096);
    out.append(bom);
    std::size_t pos = 0;
    for (const Edit& e : edits) {
        // Edits may touch but not overlap: 5 to 9 followed by 9 to 9 is fine, 5 to 9 followed by 8
        // to 12 is an error.
        if (e.start < pos) return std::unexpected(malformed("overlapping edits"));
        // Must come before substr, which throws for a start beyond the end; it also keeps pos
        // within the text for the final append.
        if (!valid_span(old, e.start, e.end)) return std::unexpected(malformed("bad span"));
        out.append(old.substr(pos, e.start - pos)).append(e.text);
        pos = e.end;
    }
    out.append(old.substr(pos));
    return out;
}

// Every owned property of the new packet must read back with the same values.
std::expected<void, XmpError> check(std::string_view merged, std::string_view fresh, const MergeRules& rules,
                                    const std::set<std::string, std::less<>>& carried) {
    auto got = xmp::parse_xmp(merged);
    if (!got) return std::unexpected(std::move(got.error()));
    auto want = xmp::parse_xmp(fresh);
    if (!want) return std::unexpected(std::move(want.error()));
    for (const auto& [path, values] : want->props) {
        // Nested values are judged by their top-level property: for "a:b/c" the rules are asked
        // about "a:b". A path without "/" is taken whole.
        const std::string_view top = std::string_view(path).substr(0, path.find('/'));
        if (!matches(rules.always, top) && !matches(rules.when_present, top)) continue;
        auto it = got->props.find(path);
        bool same = it != got->props.end();
        // Carried languages were put after the new ones, so the new values must be the first ones,
        // in order, and more may follow. Other properties must match exactly.
        if (same && carried.contains(top))
            same = it->second.size() >= values.size() && std::equal(values.begin(), values.end(), it->second.begin());
        else if (same)
            same = it->second == values;
        if (!same) return std::unexpected(malformed(path + " did not survive the merge"));
    }
    return {};
}

}  // namespace

bool is_meta_attr(std::string_view canonical_name) { return xmp::is_rdf_meta_attr(canonical_name); }

std::expected<std::string, XmpError> merge_xmp(std::string_view old_text, std::string_view fresh, const MergeRules& rules) {
    std::string_view bom;
    if (old_text.starts_with("\xEF\xBB\xBF")) {
        bom = old_text.substr(0, 3);
        old_text.remove_prefix(3);
    }
    // The parsed result is not used: the call refuses an old packet that parse_xmp() cannot read
    // before anything is edited.
    if (auto readable = xmp::parse_xmp(old_text); !readable) return std::unexpected(std::move(readable.error()));
    auto old_scan = scan(old_text);
    if (!old_scan) return std::unexpected(std::move(old_scan.error()));
    if (!old_scan->rdf_found) return std::unexpected(malformed("no rdf:RDF element"));
    auto fresh_scan = scan(fresh);
    if (!fresh_scan) return std::unexpected(std::move(fresh_scan.error()));
    if (fresh_scan->descs.empty()) return std::unexpected(malformed("the new packet has no rdf:Description"));

    Merger merger(old_text, *old_scan, fresh, *fresh_scan, rules);
    auto edits = merger.edits();
    if (!edits) return std::unexpected(std::move(edits.error()));
    auto merged = apply(bom, old_text, std::move(*edits));
    if (!merged) return merged;
    // Nothing is returned as merged until this passes, so on failure the caller gets an error and
    // its old text is untouched.
    if (auto ok = check(*merged, fresh, rules, merger.carried()); !ok) return std::unexpected(std::move(ok.error()));
    return merged;
}

}  // namespace zorva::meta::xmp_merge
