#pragma once
// Deciding whether a photo satisfies a rule set (RuleSet::matches, Rule::matches), the
// tests they are built from, the present time that relative dates use, and the guard
// that answers membership of smart albums that refer to each other.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/json/function_ref.h"

namespace zorva::catalog::rules {

// The text tests of the operators of text fields. `needle` is already trimmed and
// lower-cased; the haystack is trimmed and lower-cased here.
bool text_op(std::string_view op, std::string_view haystack, std::string_view needle);

// The tests of keyword and people lists; "is" also matches one level of a keyword path.
bool names_op(std::string_view op, std::span<const std::string> names, std::string_view needle);
bool names_op(std::string_view op, std::span<const std::string_view> names, std::string_view needle);

// The tests of number fields; `has` says whether the photo has the number `x`.
bool num_op(std::string_view op, bool has, const nlohmann::json& value, double x);

// The tests of date fields against the photo's date text (none: unknown). `now` is the
// present as a date-time text; only "inLast" and "notInLast" read it.
bool date_op(std::string_view op, const nlohmann::json& value, std::optional<std::string_view> date,
             std::string_view now);

// ---- the present ----

// The system clock as a date-time text (UTC, no zone).
std::string system_now();

// The present of the evaluation running on this thread: the time fixed by the innermost
// living NowScope, else the system clock.
std::string now();

// Fixes the present for every evaluation on this thread while it lives, nested smart
// albums included, so that all photos of one query see the same time. The fixed time
// ends with the scope: it can never outlast the evaluation that set it.
class NowScope {
public:
    explicit NowScope(std::string now);
    ~NowScope();
    NowScope(const NowScope&) = delete;
    NowScope& operator=(const NowScope&) = delete;

private:
    std::string now_;
    std::string_view view_;
    const std::string_view* outer_;
};

// ---- smart albums that refer to each other ----

// Whether the smart album holds the photo, with `test` evaluating the album's filter.
// Answers are remembered per (album, photo) for the outermost question on this thread;
// an album already being evaluated on this thread, or a question nested 32 deep,
// answers no (and is not remembered).
bool smart_album_holds(model::AlbumId album, model::PhotoId photo, json::FunctionRef<bool()> test);

inline constexpr std::size_t MAX_SMART_NESTING = 32;

}  // namespace zorva::catalog::rules
