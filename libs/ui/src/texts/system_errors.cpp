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

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::texts {

namespace {

using i18n::tr;

struct Words {
    std::string_view why;
    std::string_view remedy;
};

// In the order of `Reason`.
// translated
constexpr std::array<Words, 18> WORDS = {{
    {"permission was refused", "Check the permissions of the file and of its folder, then try again."},
    {"its disk is read-only", "Choose a folder on a disk you can write to."},
    {"the disk is full", "Free some space on the disk, then try again."},
    {"it isn't there any more", "Check that it wasn't moved, renamed or deleted, and that its disk is connected."},
    {"a part of its path isn't a folder", "Check that it wasn't moved, renamed or deleted, and that its disk is connected."},
    {"something of that name is already there", "Choose another name, or move the other item away first."},
    {"the folder isn't empty", "Move what it holds away first."},
    {"it is on another disk", "Copy it instead, or keep the move within its disk."},
    {"another program is using it", "Close the program that uses it, then try again."},
    {"the disk reported an error", "Check that the disk is connected and working, then try again."},
    {"its name is too long", "Choose a shorter name, or a folder nearer the top of the disk."},
    {"too many files are open", "Close some programs, then try again."},
    {"there isn't enough memory", "Close some programs, then try again."},
    {"the disk doesn't take that name or place", "Choose another name or folder."},
    {"its disk or server isn't available", "Connect the disk or the network, then try again."},
    {"its disk doesn't support this", "Use a folder on another disk."},
    {"the system was busy", "Try again in a moment."},
    {"the system refused it", "Try again; the log holds the details (Help → Open Log Folder)."},
}};

enum Reason : std::size_t {
    DENIED, READ_ONLY, FULL, GONE, NOT_A_FOLDER, TAKEN, NOT_EMPTY, OTHER_DISK, BUSY, DISK_ERROR, TOO_LONG,
    TOO_MANY_OPEN, NO_MEMORY, NOT_ALLOWED_THERE, OFFLINE, UNSUPPORTED, TRY_AGAIN, REFUSED
};

Reason reason_of(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return DENIED;
        case EROFS: return READ_ONLY;
        case ENOSPC:
        case EDQUOT: return FULL;
        case ENOENT: return GONE;
        case ENOTDIR: return NOT_A_FOLDER;
        case EEXIST:
        case EISDIR: return TAKEN;
        case ENOTEMPTY: return NOT_EMPTY;
        case EXDEV: return OTHER_DISK;
        case EBUSY:
        case ETXTBSY: return BUSY;
        case EIO: return DISK_ERROR;
        case ENAMETOOLONG: return TOO_LONG;
        case EMFILE:
        case ENFILE: return TOO_MANY_OPEN;
        case ENOMEM: return NO_MEMORY;
        case EINVAL:
        case ELOOP: return NOT_ALLOWED_THERE;
        case ENODEV:
        case ENXIO:
        case ESTALE:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ETIMEDOUT: return OFFLINE;
        case ENOSYS:
        case EOPNOTSUPP:
#if EOPNOTSUPP != ENOTSUP
        case ENOTSUP:
#endif
            return UNSUPPORTED;
        case EAGAIN:
        case EINTR: return TRY_AGAIN;
        default: return REFUSED;
    }
}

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
    const Words& w = WORDS[err ? reason_of(*err) : REFUSED];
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

std::string in_words(std::string_view text) {
    if (!holds_system_error(text)) return std::string(text);
    std::string out = descriptions_in_words(os_errors_in_words(text));
    out = tokens_in_words(std::move(out), "exit status",
                          [](std::optional<int>) { return std::string(tr("the program it needs stopped with an error")); });
    out = tokens_in_words(std::move(out), "errno", [](std::optional<int> err) { return system_words(err).why; });
    return out;
}

std::string failure_for_user(std::string_view action, std::optional<std::string> name, std::string_view message) {
    if (!holds_system_error(message)) {
        if (!name || name->empty() || message.find(*name) != std::string_view::npos) return std::string(message);
        return fmt::format("“{}”: {}", *name, message);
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
