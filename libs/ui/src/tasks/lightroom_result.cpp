// What the Lightroom import's result dialog says: the headline, the notes and warnings, and
// where the photos went.

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/lightroom_import.h"

namespace zorva::ui::lightroom_import {

namespace {

using nlohmann::json;
using i18n::tr;

// Warnings listed one by one before the rest are counted.
constexpr std::size_t WARNING_LINES = 4;

std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

std::uint64_t count_of(const json& report, const char* key) {
    const auto it = report.find(key);
    if (it == report.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_array() || it->is_object()) return it->size();
    return 0;
}

std::string text_at(const json& entry, std::size_t i) {
    if (!entry.is_array() || i >= entry.size() || !entry[i].is_string()) return {};
    return entry[i].get<std::string>();
}

std::string fill(std::string_view pattern, auto&&... args) {
    return fmt::format(fmt::runtime(pattern), std::forward<decltype(args)>(args)...);
}

std::string headline(const json& report) {
    const std::string source = report.value("source", std::string());
    const std::string name = std::filesystem::path(source).filename().string();
    const std::uint64_t photos = count_of(report, "photos"), added = count_of(report, "imported");
    if (photos == 0) return fill(tr("No photos were imported from {}"), name);
    if (added == 0)
        return fill(tr("Updated {} photo{} from {}; all were in the library already"), photos, plural(photos), name);
    if (added >= photos) return fill(tr("Imported {} photo{} from {}"), photos, plural(photos), name);
    const std::uint64_t updated = photos - added;
    return fill(tr("Imported {} new photo{} and updated {} from {}"), added, plural(added), updated, name);
}

}  // namespace

std::vector<std::string> failed_lines(const json& failed, std::size_t count) {
    std::vector<std::string> out;
    if (!failed.is_array()) return out;
    for (std::size_t i = 0; i < failed.size() && i < count; ++i)
        out.push_back(fmt::format("{}: {}", text_at(failed[i], 0), text_at(failed[i], 1)));
    return out;
}

state::dialogs::LightroomImport result_dialog(const json& report, std::optional<std::uint64_t> first) {
    state::dialogs::LightroomImport out;
    out.heading = headline(report);
    if (count_of(report, "imported") > 0) out.kept = first;
    const auto library = report.find("library");
    if (library != report.end() && library->is_string()) out.destination = library->get<std::string>();

    auto& lines = out.summary;
    if (const auto n = count_of(report, "collections"); n > 0)
        lines.push_back(fill(tr("Albums made from collections: {}"), n));
    if (const auto n = count_of(report, "missing"); n > 0)
        lines.push_back(fill(tr("Originals not found, shown as missing: {}"), n));
    const json empty = json::array();
    const json& failed = report.contains("failed") ? report.at("failed") : empty;
    for (auto& line : failed_lines(failed, FAILED_LINES)) lines.push_back(std::move(line));
    if (failed.is_array() && failed.size() > FAILED_LINES) {
        const std::size_t more = failed.size() - FAILED_LINES;
        lines.push_back(fill(tr("…and {} more file{} that could not be read"), more, plural(more)));
    }
    if (const auto n = count_of(report, "preservedExistingEdits"); n > 0)
        lines.push_back(fill(tr("{} photo{} kept the edits made in this library"), n, plural(n)));
    if (const auto n = count_of(report, "unmapped"); n > 0)
        lines.push_back(fill(tr("{} photo{} had settings that could not be carried over"), n, plural(n)));
    const json& warnings = report.contains("warnings") ? report.at("warnings") : empty;
    if (warnings.is_array()) {
        for (std::size_t i = 0; i < warnings.size() && i < WARNING_LINES; ++i)
            if (warnings[i].is_string()) lines.push_back(warnings[i].get<std::string>());
        if (warnings.size() > WARNING_LINES) {
            const std::size_t more = warnings.size() - WARNING_LINES;
            lines.push_back(fill(tr("…and {} more warning{}"), more, plural(more)));
        }
    }
    return out;
}

}  // namespace zorva::ui::lightroom_import
