#pragma once
// A text as records keep them: one pointer, null while empty, else to an immutable text
// that copies share (a change of a record copies it, and most of its texts never change).
// It reads as a `const std::string&` or a std::string_view (an empty text is one shared
// empty string), is assigned from strings, compares and hashes as its characters do, and
// changes only by assignment or clear: code that edits a text in place builds the new one.
//
// JSON: a string, as std::string's.

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "zorva/json/codec.h"

namespace zorva::catalog::model {

class CompactText {
    // Any string-like value but a text itself: compared and assigned through its view.
    template <class S>
    static constexpr bool IS_STRING_LIKE =
        !std::is_same_v<std::remove_cvref_t<S>, CompactText> && std::is_convertible_v<const S&, std::string_view>;

public:
    using value_type = char;
    using size_type = std::size_t;
    using const_iterator = std::string::const_iterator;
    using iterator = const_iterator;
    static constexpr size_type npos = std::string::npos;

    CompactText() noexcept = default;
    CompactText(std::string_view text) : held_(make(std::string(text))) {}  // NOLINT: reads as a string
    CompactText(const std::string& text) : held_(make(std::string(text))) {}  // NOLINT
    CompactText(std::string&& text) : held_(make(std::move(text))) {}  // NOLINT
    CompactText(const char* text) : CompactText(std::string_view(text)) {}  // NOLINT

    CompactText(const CompactText& other) noexcept : held_(other.held_) {
        if (held_) held_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    CompactText(CompactText&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    CompactText& operator=(const CompactText& other) noexcept {
        CompactText(other).swap(*this);
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept {
        CompactText(std::move(other)).swap(*this);
        return *this;
    }
    CompactText& operator=(std::string_view text) { return *this = CompactText(text); }
    CompactText& operator=(const std::string& text) { return *this = CompactText(text); }
    CompactText& operator=(std::string&& text) { return *this = CompactText(std::move(text)); }
    CompactText& operator=(const char* text) { return *this = CompactText(text); }
    ~CompactText() { release(); }

    const std::string& str() const noexcept { return held_ ? held_->text : empty_string(); }
    operator const std::string&() const noexcept { return str(); }  // NOLINT: reads as a string
    operator std::string_view() const noexcept { return str(); }  // NOLINT

    bool empty() const noexcept { return held_ == nullptr; }
    // Whether no other text shares this one's characters (false while empty): a pool lets go
    // of what only it holds. Ordered after the other holders' last use of the text.
    bool only_holder() const noexcept { return held_ && held_->refs.load(std::memory_order_acquire) == 1; }
    size_type size() const noexcept { return str().size(); }
    size_type length() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    const_iterator begin() const noexcept { return str().begin(); }
    const_iterator end() const noexcept { return str().end(); }
    char operator[](size_type i) const noexcept { return str()[i]; }
    char front() const noexcept { return str().front(); }
    char back() const noexcept { return str().back(); }
    size_type find(std::string_view what, size_type from = 0) const noexcept { return str().find(what, from); }
    size_type find(char c, size_type from = 0) const noexcept { return str().find(c, from); }
    bool starts_with(std::string_view what) const noexcept { return std::string_view(str()).starts_with(what); }
    bool starts_with(char c) const noexcept { return std::string_view(str()).starts_with(c); }
    bool ends_with(std::string_view what) const noexcept { return std::string_view(str()).ends_with(what); }
    bool ends_with(char c) const noexcept { return std::string_view(str()).ends_with(c); }
    bool contains(std::string_view what) const noexcept { return str().find(what) != npos; }
    std::string substr(size_type from, size_type count = npos) const { return str().substr(from, count); }

    void clear() noexcept { CompactText().swap(*this); }
    void swap(CompactText& other) noexcept { std::swap(held_, other.held_); }
    friend void swap(CompactText& a, CompactText& b) noexcept { a.swap(b); }
    // Operations hold plain strings and trade them with the record's texts.
    friend void swap(CompactText& a, std::string& b) {
        CompactText held(std::move(b));
        b = a.str();
        a = std::move(held);
    }

    friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
        return a.held_ == b.held_ || a.str() == b.str();
    }
    friend std::strong_ordering operator<=>(const CompactText& a, const CompactText& b) noexcept {
        return std::string_view(a.str()) <=> std::string_view(b.str());
    }
    template <class S>
        requires IS_STRING_LIKE<S>
    friend bool operator==(const CompactText& a, const S& b) noexcept {
        return std::string_view(a.str()) == std::string_view(b);
    }
    template <class S>
        requires IS_STRING_LIKE<S>
    friend std::strong_ordering operator<=>(const CompactText& a, const S& b) noexcept {
        return std::string_view(a.str()) <=> std::string_view(b);
    }

    friend std::string operator+(const CompactText& a, std::string_view b) {
        std::string out;
        out.reserve(a.size() + b.size());
        return std::move(out.append(a.str()).append(b));
    }
    friend std::string operator+(std::string_view a, const CompactText& b) {
        std::string out;
        out.reserve(a.size() + b.size());
        return std::move(out.append(a).append(b.str()));
    }

private:
    struct Held {
        std::atomic<std::uint32_t> refs{1};
        std::string text;
    };

    // Null for an empty text, so that empty texts hold nothing.
    static Held* make(std::string&& text) {
        if (text.empty()) return nullptr;
        auto* held = new Held;
        held->text = std::move(text);
        return held;
    }
    static const std::string& empty_string() noexcept {
        static const std::string EMPTY;
        return EMPTY;
    }
    void release() noexcept {
        if (held_ && held_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held_;
        held_ = nullptr;
    }

    Held* held_ = nullptr;
};

// A list of compact texts (a photo's keywords) that stands in for a list of strings: it is
// made from one, equals one holding the same texts in the same order, and is copied into
// one on request (explicit, so that no reference binds to a converted copy).
class TextList : public std::vector<CompactText> {
public:
    using std::vector<CompactText>::vector;
    TextList() = default;
    TextList(const std::vector<std::string>& texts) : std::vector<CompactText>(texts.begin(), texts.end()) {}  // NOLINT
    // Spelled out, so that a declaration added here cannot quietly take the moves away (a
    // record moved would then copy its keywords).
    TextList(const TextList&) = default;
    TextList(TextList&&) noexcept = default;
    TextList& operator=(const TextList&) = default;
    TextList& operator=(TextList&&) noexcept = default;
    ~TextList() = default;
    explicit operator std::vector<std::string>() const { return {begin(), end()}; }

    friend bool operator==(const TextList& a, const TextList& b) noexcept {
        return static_cast<const std::vector<CompactText>&>(a) == static_cast<const std::vector<CompactText>&>(b);
    }
    friend bool operator==(const TextList& a, const std::vector<std::string>& b) noexcept;
};

// The texts as plain strings, for code that takes spans of them.
std::vector<std::string> plain_texts(std::span<const CompactText> texts);

std::ostream& operator<<(std::ostream& out, const CompactText& text);

}  // namespace zorva::catalog::model

// A text and a string meet as the string (each converts to the other, so the language cannot
// choose): the ranges algorithms then compare a list of texts with a string.
template <template <class> class TQ, template <class> class UQ>
struct std::basic_common_reference<zorva::catalog::model::CompactText, std::string, TQ, UQ> {
    using type = const std::string&;
};
template <template <class> class TQ, template <class> class UQ>
struct std::basic_common_reference<std::string, zorva::catalog::model::CompactText, TQ, UQ> {
    using type = const std::string&;
};
template <template <class> class TQ, template <class> class UQ>
struct std::basic_common_reference<zorva::catalog::model::CompactText, std::string_view, TQ, UQ> {
    using type = std::string_view;
};
template <template <class> class TQ, template <class> class UQ>
struct std::basic_common_reference<std::string_view, zorva::catalog::model::CompactText, TQ, UQ> {
    using type = std::string_view;
};

template <>
struct std::hash<zorva::catalog::model::CompactText> {
    std::size_t operator()(const zorva::catalog::model::CompactText& t) const noexcept {
        return std::hash<std::string_view>{}(t.str());
    }
};

template <>
struct fmt::formatter<zorva::catalog::model::CompactText> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const zorva::catalog::model::CompactText& t, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(std::string_view(t.str()), ctx);
    }
};

template <>
struct zorva::json::Codec<zorva::catalog::model::CompactText> {
    using Value = zorva::catalog::model::CompactText;
    static void write(Writer& w, const Value& v) { w.string(v.str()); }
    static Result<void> read(Source& s, Value& out) {
        auto text = read_string(s);
        if (!text) return fail(std::move(text.error()));
        out = *text;
        return {};
    }
};
