// The strip's modified click under Compare until the culling views keep a compared pair: the
// selection extended or toggled as in the loupe. Weak, so the views' own operation replaces it.

#include <nlohmann/json.hpp>

#include "zorva/ui/app.h"
#include "zorva/ui/panels/filmstrip.h"

namespace zorva::ui::panels::compare {

[[gnu::weak]] std::expected<nlohmann::json, std::string> select_with_modifier(ZorvaApp& app,
                                                                              catalog::model::PhotoId photo,
                                                                              bool extend) {
    auto done = app.run_typed("library.select", {{"ids", {photo.value}}, {"mode", extend ? "range" : "toggle"}});
    if (!done) return std::unexpected(done.error().message);
    return std::move(*done);
}

}  // namespace zorva::ui::panels::compare
