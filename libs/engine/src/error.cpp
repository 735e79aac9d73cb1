#include "zorva/engine/error.h"

#include <fmt/format.h>

#include "zorva/base/overloaded.h"

namespace zorva::engine {
namespace {

using base::Overloaded;

}  // namespace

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
                return fmt::format(
                    "{} is a Lightroom Classic catalog, not a Kelvara Zorva library; import it into a Kelvara Zorva "
                    "library with File \u25b8 Import Lightroom Catalog\u2026{}",
                    e.path, e.detail ? fmt::format(" ({})", *e.detail) : std::string());
            },
            [](const Other& e) { return e.message; },
            [](const NeedsModel& e) { return e.message; },
            [](const Failed& e) { return e.message; },
        },
        value_);
}

base::ErrorKind EngineError::kind() const noexcept {
    using K = base::ErrorKind;
    return std::visit(Overloaded{
                          [](const UnknownCommand&) { return K::NotFound; },
                          [](const Unavailable&) { return K::Unsupported; },
                          [](const BadParams&) { return K::Invalid; },
                          [](const catalog::CatalogError& e) { return e.kind(); },
                          [](const NotSaved&) { return K::Io; },
                          [](const Message&) { return K::Invalid; },
                          [](const LightroomCatalog&) { return K::Unsupported; },
                          [](const Other&) { return K::Internal; },
                          [](const NeedsModel&) { return K::NotFound; },
                          [](const Failed&) { return K::Internal; },
                      },
                      value_);
}

}  // namespace zorva::engine
