/*
 * Gives each engine error its user-facing text and its general kind, and wraps lower-level causes
 * as engine errors. Both message and kind visit the same variant with one handler per alternative,
 * so a new alternative must be added to both before the code compiles. An error made by from keeps
 * its cause, and kind prefers that cause to the alternative's default.
 */
#include "zorva/engine/error.h"

#include <fmt/format.h>

#include "zorva/base/overloaded.h"

namespace zorva::engine {
namespace {

using base::Overloaded;

}  // namespace

// Alternatives that carry a finished message return it unchanged; the others build a sentence
// around their fields.
std::string EngineError::message() const {
    return std::visit(
        Overloaded{
            [](const UnknownCommand& e) { return fmt::format("unknown command `{}`", e.id); },
            [](const Unavailable& e) {
                return fmt::format("command `{}` is not available right now: {}", e.id, e.reason);
            },
            [](const BadParams& e) { return fmt::format("invalid parameters for `{}`: {}", e.id, e.message); },
            [](const catalog::CatalogError& e) { return e.message(); },
            [](const NotSaved& e) {
                return fmt::format("saved in memory but not written to disk: {}; Kelvara Zorva will retry", e.message);
            },
            [](const Message& e) { return e.message; },
            [](const LightroomCatalog& e) {
                // The detail is optional and appended in parentheses: with "locked" the text ends
                // in " (locked)", without it nothing is added.
                return fmt::format(
                    "{} is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva "
                    "library with File \u25b8 Import Lightroom Catalog\u2026{}",
                    e.path, e.detail ? fmt::format(" ({})", *e.detail) : std::string());
            },
            [](const Other& e) { return e.message; },
            [](const NeedsModel& e) { return e.message; },
            [](const Failed& e) { return e.message; },
            [](const Io& e) { return e.message; },
            [](const NotFound& e) { return e.message; },
            [](const TooLarge& e) { return e.message; },
            [](const NotImplemented& e) {
                // Worded like Unavailable with a fixed reason, but kind tells the two apart: this
                // one is Unsupported, Unavailable is Invalid.
                return fmt::format("command `{}` is not available right now: not implemented yet", e.id);
            },
        },
        value_);
}

// Three kinds have an alternative of their own and the rest become Failed. The precise kind is not
// lost: an Unsupported cause reads as Failed by type, yet kind still answers Unsupported from the
// attached cause.
EngineError EngineError::from(base::ErrorCause cause) {
    using K = base::ErrorKind;
    // A copy, because the text goes into the alternative while the whole cause, message included,
    // is moved in behind it.
    std::string text = cause.message;
    switch (cause.kind) {
        case K::Io: return EngineError(Io{std::move(text)}).because(std::move(cause));
        case K::NotFound: return EngineError(NotFound{std::move(text)}).because(std::move(cause));
        case K::TooLarge: return EngineError(TooLarge{std::move(text)}).because(std::move(cause));
        default: return EngineError(Failed{std::move(text)}).because(std::move(cause));
    }
}

base::ErrorKind EngineError::kind() const noexcept {
    using K = base::ErrorKind;
    // The cause comes first because the alternative may be coarser: a Failed without a cause
    // counts as Invalid, while one wrapping an out-of-memory panic stays TooLarge.
    if (cause_) return cause_->kind;
    // Defaults for errors raised without a cause; a catalog error is asked for its own kind.
    return std::visit(Overloaded{
                          [](const UnknownCommand&) { return K::NotFound; },
                          [](const Unavailable&) { return K::Invalid; },
                          [](const BadParams&) { return K::Invalid; },
                          [](const catalog::CatalogError& e) { return e.kind(); },
                          [](const NotSaved&) { return K::Io; },
                          [](const Message&) { return K::Invalid; },
                          [](const LightroomCatalog&) { return K::Unsupported; },
                          [](const Other&) { return K::Internal; },
                          [](const NeedsModel&) { return K::NotFound; },
                          [](const Failed&) { return K::Invalid; },
                          [](const Io&) { return K::Io; },
                          [](const NotFound&) { return K::NotFound; },
                          [](const TooLarge&) { return K::TooLarge; },
                          [](const NotImplemented&) { return K::Unsupported; },
                      },
                      value_);
}

}  // namespace zorva::engine
