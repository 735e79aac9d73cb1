/*
 * Splits XML text into events, one for each call, without building a tree. next() looks at the
 * character at pos_ and hands over to markup() or character_data(), and a successful read moves
 * pos_ just past what it returns. Names and contents are views into the text being read, so they
 * last only as long as that text. Start tags push their name on open_ and end tags pop it, which
 * is how nesting is followed. The first failure is kept in error_ and comes back from every later
 * call.
 */
#include "zorva/meta/xml.h"

#include <fmt/format.h>

#include "xml_chars.h"
#include "zorva/base/unicode.h"

namespace zorva::meta::xml {

namespace {

using detail::is_space;

// Needs at <= s.size(), since the unsigned subtraction would wrap otherwise.
bool starts_with_at(std::string_view s, std::size_t at, std::string_view what) {
    return s.size() - at >= what.size() && s.compare(at, what.size(), what) == 0;
}

// The ">" that ends a tag or a declaration, with quoted text passed over; with `subset`,
// also a bracketed internal subset (of a document type declaration).
std::size_t markup_end(std::string_view s, std::size_t from, bool subset) {
    int brackets = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            // Quoted text is jumped over whole, so a ">" inside an attribute value does not end
            // the tag: in <a b="x>y"> the last character is found. A quote without its partner
            // gives npos, which the callers report as unclosed markup.
            std::size_t q = s.find(c, i + 1);
            if (q == std::string_view::npos) return q;
            i = q;
        } else if (subset && c == '[') {
            ++brackets;
        } else if (subset && c == ']') {
            // A stray "]" must not take the count below zero, where the next ">" would no longer
            // be seen as the end.
            if (brackets > 0) --brackets;
        } else if (c == '>' && brackets == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// Stores the error before returning it, so that next() can repeat it. Callers fail before they
// move pos_, so it still stands at the start of the bad input.
std::expected<Event, Error> Reader::fail(std::string what, std::size_t at) {
    error_ = Error{fmt::format("{} at byte {}", what, at), at};
    return std::unexpected(*error_);
}

std::expected<Event, Error> Reader::next() {
    if (error_) return std::unexpected(*error_);
    // The end can be asked for repeatedly: pos_ does not move and the same empty event comes back.
    if (pos_ >= text_.size()) return Event{Kind::Eof, {}, {}, text_.size(), text_.size()};
    if (text_[pos_] == '<') return markup();
    return character_data();
}

std::expected<Event, Error> Reader::character_data() {
    const std::size_t start = pos_;
    if (text_[pos_] == '&') {
        std::size_t semi = pos_ + 1;
        while (semi < text_.size() && text_[semi] != ';' && text_[semi] != '&' && text_[semi] != '<') ++semi;
        // A second "&" or a "<" ends the search, so a lone "&" is an error at its own position and
        // cannot swallow the markup after it.
        if (semi == text_.size() || text_[semi] != ';') return fail("unterminated reference", start);
        pos_ = semi + 1;
        // Only the name is returned, not yet resolved. For "&lt;" at byte 10, semi is 13, the name
        // is the two bytes from 11, and pos_ becomes 14.
        return Event{Kind::Reference, text_.substr(start + 1, semi - start - 1), {}, start, pos_};
    }
    // By hand: find_first_of asks memchr about its set once per character, and packets end
    // in kilobytes of padding.
    std::size_t stop = pos_;
    while (stop < text_.size() && text_[stop] != '<' && text_[stop] != '&') ++stop;
    std::string_view run = text_.substr(start, stop - start);
    // The run ends before an ASCII character or at the end of the text, so the cut cannot split a
    // well-formed multi-byte sequence.
    if (!base::is_valid_utf8(run)) return fail("invalid UTF-8 in character data", start);
    pos_ = stop;
    return Event{Kind::Text, {}, run, start, stop};
}

std::expected<Event, Error> Reader::markup() {
    const std::size_t start = pos_;
    auto enclosed = [&](Kind kind, std::string_view open, std::string_view close,
                        const char* what) -> std::expected<Event, Error> {
        // The search for the closer starts after the whole opener, so the two cannot share
        // characters: "<!-->" is an unclosed comment, not an empty one.
        std::size_t body = start + open.size();
        std::size_t stop = text_.find(close, body);
        if (stop == std::string_view::npos) return fail(fmt::format("unclosed {}", what), start);
        pos_ = stop + close.size();
        return Event{kind, {}, text_.substr(body, stop - body), start, pos_};
    };
    // Nearly every markup is a tag: the second character tells which kind it can be.
    const char second = start + 1 < text_.size() ? text_[start + 1] : '\0';
    if (second == '/') return end_tag();
    if (second != '!' && second != '?') {
        std::size_t close = markup_end(text_, start + 1, false);
        if (close == std::string_view::npos) return fail("unclosed tag", start);
        return tag(close);
    }
    if (starts_with_at(text_, start, "<!--")) return enclosed(Kind::Comment, "<!--", "-->", "comment");
    if (starts_with_at(text_, start, "<![CDATA[")) return enclosed(Kind::CData, "<![CDATA[", "]]>", "CDATA section");
    if (second == '?') {
        auto ev = enclosed(Kind::Pi, "<?", "?>", "processing instruction");
        if (!ev) return ev;
        std::string_view body = ev->content;
        std::size_t n = 0;
        while (n < body.size() && !is_space(body[n])) ++n;
        // The name is the part before the first white space, while content keeps the whole body,
        // name included.
        ev->name = body.substr(0, n);
        if (ev->name == "xml") ev->kind = Kind::Declaration;
        return ev;
    }
    if (starts_with_at(text_, start, "<!DOCTYPE")) {
        // The internal subset holds declarations with their own ">", so brackets have to be
        // counted here, unlike in a tag.
        std::size_t stop = markup_end(text_, start + 9, true);
        if (stop == std::string_view::npos) return fail("unclosed document type declaration", start);
        pos_ = stop + 1;
        return Event{Kind::Doctype, {}, text_.substr(start + 9, stop - start - 9), start, pos_};
    }
    return fail("unknown markup", start);
}

std::expected<Event, Error> Reader::tag(std::size_t close) {
    const std::size_t start = pos_;
    std::string_view body = text_.substr(start + 1, close - start - 1);
    Kind kind = Kind::Start;
    // Only a "/" right before the ">" makes the element empty. For "<a />" the body "a /" becomes
    // "a ", giving the name "a" and the content " ".
    if (!body.empty() && body.back() == '/') {
        kind = Kind::Empty;
        body.remove_suffix(1);
    }
    std::size_t n = 0;
    while (n < body.size() && !is_space(body[n])) ++n;
    if (n == 0) return fail("tag without a name", start);
    pos_ = close + 1;
    Event ev{kind, body.substr(0, n), body.substr(n), start, pos_};
    // An empty element has no end tag to pop it, so only Kind::Start goes on the stack.
    if (kind == Kind::Start) open_.push_back(ev.name);
    return ev;
}

std::expected<Event, Error> Reader::end_tag() {
    const std::size_t start = pos_;
    std::size_t close = text_.find('>', start + 2);
    if (close == std::string_view::npos) return fail("unclosed end tag", start);
    std::string_view name = text_.substr(start + 2, close - start - 2);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    bool bad = name.empty();
    // Trailing white space has been cut already, so what is left is leading or inner: "</a >" is
    // accepted, "</ a>" and "</a b>" are not.
    for (char c : name) bad = bad || is_space(c);
    if (bad) return fail("malformed end tag", start);
    if (open_.empty()) return fail("end tag with no open element", start);
    // With the option off, an end tag closes the innermost open element whatever its name, and
    // open_ then serves to count depth. The names go through to_valid_utf8 because tag bytes were
    // not checked on the way in.
    if (options_.check_end_names && name != open_.back())
        return fail(fmt::format("end tag </{}> does not close <{}>", base::to_valid_utf8(name),
                                base::to_valid_utf8(open_.back())),
                    start);
    open_.pop_back();
    pos_ = close + 1;
    return Event{Kind::End, name, {}, start, pos_};
}

}  // namespace zorva::meta::xml
