/*
 * Supplies the present to rules as text, from the system clock or from a value fixed by a scope
 * object. The fixed value belongs to one thread. Scopes nest by restoring the pointer they
 * replaced, so they must end in reverse order.
 */
#include <chrono>

#include "rules/borrowed_now.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/rules/evaluate.h"

namespace zorva::catalog::rules {
namespace detail {
namespace {
// Points into a living scope's text, or is null; a scope puts back what it found.
thread_local const std::string_view* current = nullptr;
}  // namespace

// Keeps only a view, so the caller's text must outlive the scope.
BorrowedNow::BorrowedNow(std::string_view now) : now_(now), outer_(current) { current = &now_; }
BorrowedNow::~BorrowedNow() { current = outer_; }

const std::string_view* fixed_now() { return current; }
void set_fixed_now(const std::string_view* now) { current = now; }

}  // namespace detail

std::string system_now() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 counts as the epoch.
    return dates::civil(secs < 0 ? 0 : secs);
}

std::string now() {
    if (const auto* fixed = detail::fixed_now()) return std::string(*fixed);
    return system_now();
}

// The shared pointer leads to this object's own view_, so the object must stay in place while it
// lives.
NowScope::NowScope(std::string now) : now_(std::move(now)), view_(now_), outer_(detail::fixed_now()) {
    detail::set_fixed_now(&view_);
}

NowScope::~NowScope() { detail::set_fixed_now(outer_); }

}  // namespace zorva::catalog::rules
