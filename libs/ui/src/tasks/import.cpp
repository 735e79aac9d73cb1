#include "zorva/ui/tasks/import.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"

namespace zorva::ui::import {

namespace {

const std::vector<Candidate>& no_candidates() {
    static const std::vector<Candidate> none;
    return none;
}

}  // namespace

const std::vector<Candidate>& ImportDialog::candidates() const { return candidates_ ? *candidates_ : no_candidates(); }

std::vector<Candidate>& ImportDialog::edit_candidates() {
    ticked_.reset();
    if (!candidates_) {
        candidates_ = std::make_shared<std::vector<Candidate>>();
    } else if (candidates_.use_count() > 1) {
        candidates_ = std::make_shared<std::vector<Candidate>>(*candidates_);
    }
    return *candidates_;
}

void ImportDialog::set_candidates(std::vector<Candidate> list) {
    ticked_.reset();
    candidates_ = std::make_shared<std::vector<Candidate>>(std::move(list));
}

std::vector<std::string> ImportDialog::selected_paths() const {
    std::vector<std::string> paths;
    for (const auto& c : candidates())
        if (c.ticked) paths.push_back(c.path);
    return paths;
}

std::size_t ImportDialog::selected_count() const {
    // The host asks every frame for the OK's label: counted once per change of the list.
    if (!ticked_) {
        std::size_t n = 0;
        for (const auto& c : candidates()) n += c.ticked ? 1 : 0;
        ticked_ = n;
    }
    return *ticked_;
}

bool operator==(const ImportDialog& a, const ImportDialog& b) {
    if (a.handling != b.handling) return false;
    // Copies that still share their list are equal without a look at 100,000 entries.
    return a.candidates_ == b.candidates_ || a.candidates() == b.candidates();
}

std::expected<nlohmann::json, std::string> start(ZorvaApp&, const ImportDialog&) {
    return std::unexpected(std::string(NOT_AVAILABLE));
}

std::expected<void, std::string> start_paths(ZorvaApp&, const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    const std::string what = paths.size() == 1 ? std::filesystem::path(paths.front()).filename().string()
                                               : fmt::format("{} files", paths.size());
    return std::unexpected(fmt::format("{} not imported: {}", what, NOT_AVAILABLE));
}

nlohmann::json ScanTask::status() const { return {{"done", 0}, {"total", 0}}; }

namespace {

std::unexpected<base::ErrorCause> refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}
std::unexpected<base::ErrorCause> not_built(std::string_view text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, std::string(text)});
}

}  // namespace

std::expected<nlohmann::json, base::ErrorCause> scan(ZorvaApp& app, std::vector<std::string>) {
    if (app.scan) return refused("a scan is already running");
    // Nothing would scan: a held slot showed 0 of 0 files for ever and refused every later
    // import, so the scan ends here, and says so whoever asked.
    app.toast_error(std::string(NOT_AVAILABLE));
    return not_built(NOT_AVAILABLE);
}

std::expected<nlohmann::json, base::ErrorCause> browse(ZorvaApp& app, const std::string& path, std::optional<bool>) {
    if (path.empty()) return refused("cannot make an empty path absolute");
    std::error_code error;
    const auto folder = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) return std::unexpected(base::ErrorCause::of_errno(error.value(), error.message()));
    if (!std::filesystem::is_directory(folder, error)) return refused(fmt::format("{}: not a folder", path));
    // Every scan held here opens the import, and only a local import may be replaced.
    const auto is_local = [](const nlohmann::json& options) {
        return options.is_object() && options.contains("local") && options.at("local") == true;
    };
    const bool local_import = app.import_task && is_local(app.import_task->options.get());
    if (app.scan || (app.import_task && !local_import)) return refused("an import is running");
    return not_built("Reading folders is not available yet");
}

}  // namespace zorva::ui::import
