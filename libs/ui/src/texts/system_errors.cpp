#include "zorva/ui/texts/system_errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <functional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "zorva/base/system_words.h"
#include "zorva/engine/error.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::texts {

namespace {

using i18n::tr;

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<int> number_at(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ':' || text[at] == '=')) ++at;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() + at) return std::nullopt;
    return value;
}

constexpr std::string_view OS_ERROR = " (os error ";

// The system's descriptions of its error numbers ("No such file or directory"), as a lower
// library writes them after the path they failed on.
struct Description {
    int number;
    std::string text;
};
const std::vector<Description>& descriptions() {
    static const std::vector<Description> table = [] {
        std::vector<Description> out;
        for (int err = 1; err < 134; ++err) {
            std::string text = std::generic_category().message(err);
            if (text.empty() || text.starts_with("Unknown error")) continue;
            out.push_back({err, std::move(text)});
        }
        // The longest first: "Operation not permitted" before a shorter text inside it.
        std::ranges::stable_sort(out, std::greater{}, [](const Description& d) { return d.text.size(); });
        return out;
    }();
    return table;
}

// Where ": {description}" ends a part of the text (its end, or before "; ", ", " or ")").
struct Described {
    std::size_t at = 0, size = 0;
    int number = 0;
};
std::optional<Described> find_description(std::string_view text, std::size_t from = 0) {
    std::optional<Described> first;
    for (const Description& d : descriptions()) {
        for (std::size_t at = text.find(d.text, from); at != std::string_view::npos; at = text.find(d.text, at + 1)) {
            const std::size_t end = at + d.text.size();
            const bool led = at >= 2 && text.substr(at - 2, 2) == ": ";
            const bool ended = end == text.size() || text[end] == ';' || text[end] == ',' || text[end] == ')' ||
                               text[end] == '.' || text[end] == '\n';
            if (!led || !ended) continue;
            if (!first || at < first->at) first = Described{at, d.text.size(), d.number};
            break;
        }
    }
    return first;
}

// Puts each ": {description}" in words.
std::string descriptions_in_words(std::string_view text) {
    std::string out;
    std::size_t from = 0;
    while (const auto d = find_description(text, from)) {
        out.append(text.substr(from, d->at - from));
        out += system_words(d->number).why;
        from = d->at + d->size;
    }
    out.append(text.substr(from));
    return out;
}

// Puts each "{description} (os error N)" in words; the description runs from the last ": "
// before it (or the text's start).
std::string os_errors_in_words(std::string_view text) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(OS_ERROR, from);
        if (at == std::string_view::npos) break;
        const std::size_t close = text.find(')', at + OS_ERROR.size());
        if (close == std::string_view::npos) break;
        const auto err = number_at(text, at + OS_ERROR.size());
        const std::size_t colon = text.rfind(": ", at);
        const std::size_t start = colon == std::string_view::npos || colon < from ? from : colon + 2;
        out.append(text.substr(from, start - from));
        out += system_words(err).why;
        from = close + 1;
    }
    out.append(text.substr(from));
    return out;
}

// The command channel's lead of a refused request ("invalid parameters for `{id}`: "), as the
// engine writes it: the text before the id and after it.
struct Lead {
    std::string before, after;
};
const Lead& channel_lead() {
    static const Lead lead = [] {
        constexpr std::string_view ID = "\x01";
        const std::string text = engine::EngineError(engine::EngineError::BadParams{std::string(ID), ""}).message();
        const std::size_t at = text.find(ID);
        return Lead{text.substr(0, at), text.substr(at + ID.size())};
    }();
    return lead;
}

// The text without the channel's lead, wherever it stands (a note may quote a refusal).
std::string without_lead(std::string_view text) {
    const Lead& lead = channel_lead();
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(lead.before); at != std::string_view::npos; at = text.find(lead.before, at + 1)) {
        const std::size_t id = at + lead.before.size();
        const std::size_t end = text.find(lead.after, id);
        if (end == std::string_view::npos) break;
        const std::string_view name = text.substr(id, end - id);
        if (name.empty() || name.find_first_of(" `") != std::string_view::npos) continue;
        out.append(text.substr(from, at - from));
        from = end + lead.after.size();
        at = from - 1;
    }
    out.append(text.substr(from));
    return out;
}

// Puts each "({description})" in words; a missing file's is dropped, as the words before it
// say what is missing and "it isn't there any more" would tell of something that went away.
std::string asides_in_words(std::string_view text) {
    std::string out(text);
    for (const Description& d : descriptions()) {
        for (std::size_t at = out.find(d.text); at != std::string::npos; at = out.find(d.text, at)) {
            const std::size_t end = at + d.text.size();
            if (at == 0 || out[at - 1] != '(' || end == out.size() || out[end] != ')') {
                ++at;
                continue;
            }
            if (d.number == ENOENT) {
                const std::size_t start = at >= 2 && out[at - 2] == ' ' ? at - 2 : at - 1;
                out.erase(start, end + 1 - start);
                at = start;
            } else {
                const std::string why = system_words(d.number).why;
                out.replace(at, d.text.size(), why);
                at += why.size();
            }
        }
    }
    return out;
}

// Replaces each (case-insensitive) `token` and the number after it with `words(number)`.
template <class Words>
std::string tokens_in_words(std::string text, std::string_view token, const Words& words) {
    for (;;) {
        const std::size_t at = lower(text).find(token);
        if (at == std::string::npos) return text;
        std::size_t end = at + token.size();
        while (end < text.size() && (text[end] == ' ' || text[end] == ':' || text[end] == '=')) ++end;
        const auto err = number_at(text, at + token.size());
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        text.replace(at, end - at, words(err));
    }
}

}  // namespace

SystemWords system_words(std::optional<int> err) {
    const base::SystemWords w = base::system_words(err);
    return {std::string(tr(w.why)), std::string(tr(w.remedy))};
}

bool reads_as_system_call(std::string_view text) {
    const std::string l = lower(text);
    return l.find("os error") != std::string::npos || l.find("errno") != std::string::npos ||
           l.find("exit status") != std::string::npos;
}

std::optional<int> system_error_number(std::string_view text) {
    if (const std::size_t at = text.rfind(OS_ERROR); at != std::string_view::npos) return number_at(text, at + OS_ERROR.size());
    if (const auto d = find_description(text)) return d->number;
    return std::nullopt;
}

bool holds_system_error(std::string_view text) { return reads_as_system_call(text) || find_description(text).has_value(); }

std::string in_words(std::string_view given) {
    // The lead goes last: a description right after it ("…`: No such file or directory") is
    // the system's as one after a path is.
    const std::string text = asides_in_words(given);
    if (!holds_system_error(text)) return without_lead(text);
    std::string out = descriptions_in_words(os_errors_in_words(text));
    out = tokens_in_words(std::move(out), "exit status",
                          [](std::optional<int>) { return std::string(tr("the program it needs stopped with an error")); });
    out = tokens_in_words(std::move(out), "errno", [](std::optional<int> err) { return system_words(err).why; });
    return without_lead(out);
}

std::string failure_for_user(std::string_view action, std::optional<std::string> name, std::string_view message) {
    if (!holds_system_error(message)) {
        std::string shown = in_words(message);
        if (!name || name->empty() || shown.find(*name) != std::string::npos) return shown;
        return fmt::format("“{}”: {}", *name, shown);
    }
    const std::optional<int> err = system_error_number(message);
    // An exit status is the program's refusal, not the system's.
    const SystemWords words = err || lower(message).find("exit status") == std::string::npos
                                  ? system_words(err)
                                  : SystemWords{std::string(tr("the program it needs stopped with an error")),
                                                std::string(tr("Try again; the log holds the details (Help → Open Log Folder)."))};
    std::string head(action);
    while (head.ends_with("\u2026")) head.resize(head.size() - std::string_view("\u2026").size());
    if (name && !name->empty())
        return fmt::format(fmt::runtime(tr("{} didn't work for “{}”: {}. {}")), head, *name, words.why, words.remedy);
    return fmt::format(fmt::runtime(tr("{} didn't work: {}. {}")), head, words.why, words.remedy);
}

}  // namespace zorva::ui::texts
