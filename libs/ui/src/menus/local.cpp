// The sidebar's Local places: folders the user adds, and places hidden from view.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::menus {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Entries are matched by the sidebar's same_folder instead of ==, and every match goes, not just
// the first.
void remove_same(std::vector<std::string>& list, std::string_view folder) {
    std::erase_if(list, [&](const std::string& entry) { return panels::left::same_folder(entry, folder); });
}

// Asked before each push_back in add_root and hide, which keeps them from listing a folder twice.
bool holds_same(const std::vector<std::string>& list, std::string_view folder) {
    return std::ranges::any_of(list, [&](const std::string& entry) { return panels::left::same_folder(entry, folder); });
}

// Absolute against the working folder, trailing separators gone (a root kept).
std::string absolute_folder(const std::string& given) {
    // Stays empty so that add_root refuses it instead of taking the working folder.
    if (given.empty()) return given;
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(given), ec);
    if (ec) return given;
    // With /home/p as the working folder, "pics/" becomes /home/p/pics. The text goes out in a
    // JSON answer, and JSON strings have to be valid UTF-8.
    return catalog::query::trim_folder(base::to_valid_utf8(absolute.native()));
}

Outcome add_root(const ViewScope& scope, const json& params) {
    const json& path = member(params, "path");
    if (!path.is_string()) return refuse("local.addRoot needs a path");
    const auto& given = path.get_ref<const std::string&>();
    const std::string folder = absolute_folder(given);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(fs::path(folder), ec)) return refuse(fmt::format("{}: not a folder", given));
    auto& ui = scope.state;
    // Adding a folder again is no error: the list stays as it is, and the folder is still taken
    // off the hidden ones.
    if (!holds_same(ui.local_roots, folder)) ui.local_roots.push_back(folder);
    // An added folder is never hidden.
    remove_same(ui.hidden_locations, folder);
    return answer({{"roots", ui.local_roots}});
}

Outcome hide(const ViewScope& scope, const json& params) {
    const json& path = member(params, "path");
    if (!path.is_string()) return refuse("local.hide needs a path");
    const auto& given = path.get_ref<const std::string&>();
    auto& hidden = scope.state.hidden_locations;
    // Unlike a root, the path is stored as given, neither made absolute nor required to exist, so
    // a place on an unplugged drive can be hidden too.
    if (!holds_same(hidden, given)) hidden.push_back(given);
    return answer({{"hidden", hidden}});
}

Outcome restore_hidden(const ViewScope& scope, const json& params) {
    auto& hidden = scope.state.hidden_locations;
    // A "path" that is not a string counts as none given, and all hidden places come back.
    if (const json& path = member(params, "path"); path.is_string())
        remove_same(hidden, path.get_ref<const std::string&>());
    else
        hidden.clear();
    return answer({{"hidden", hidden}});
}

}  // namespace

Outcome arm::local_add_root(const ViewScope& scope, std::string_view, const json& params) {
    return add_root(scope, params);
}
Outcome arm::local_hide(const ViewScope& scope, std::string_view, const json& params) { return hide(scope, params); }
Outcome arm::local_restore_hidden(const ViewScope& scope, std::string_view, const json& params) {
    return restore_hidden(scope, params);
}

}  // namespace zorva::ui::menus
