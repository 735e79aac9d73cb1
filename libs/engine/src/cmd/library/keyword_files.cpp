// Keyword-list files: the keyword tree written as the tab-indented list other cataloguing
// programs exchange, and such a list read back into the keyword list as one undo step.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "keyword_handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/list_text.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/fsx/read.h"
#include "zorva/engine/error.h"

namespace zorva::engine::cmd::keywords {
namespace {

using Json = nlohmann::json;
namespace kwl = catalog::keywords;

constexpr std::string_view IMPORT = "keyword.import";
constexpr std::uint64_t LIST_CAP = std::uint64_t{16} << 20;
constexpr int LIST_CAP_MB = 16;

// The last level of a keyword holds a character Capture One's importer refuses.
bool capture_one_refuses(std::string_view path) {
    return kwl::last_level(path).find_first_of(",;<>") != std::string_view::npos;
}

std::expected<std::string, EngineError> read_list(std::string_view path) {
    auto bytes = fsx::read_regular(std::filesystem::path(std::string(path)), LIST_CAP);
    if (!bytes) {
        const auto& e = bytes.error();
        // read_regular refuses a file past the cap before (or while) reading it.
        if (e.reason() == fsx::IoKind::InvalidInput && e.message().find(" bytes is more than ") != std::string::npos)
            return std::unexpected(bad(IMPORT, fmt::format("{}: larger than {} MB, not a keyword list", path, LIST_CAP_MB)));
        return std::unexpected(bad(IMPORT, fmt::format("{}: {}", path, e.message())));
    }
    const std::string& data = *bytes;
    if (data.size() >= 2 && ((data[0] == '\xff' && data[1] == '\xfe') || (data[0] == '\xfe' && data[1] == '\xff')))
        return std::unexpected(
            bad(IMPORT, fmt::format("{}: UTF-16 text \u2014 save it as UTF-8 and import it again", path)));
    if (!base::is_valid_utf8(data)) return std::unexpected(bad(IMPORT, fmt::format("{}: not UTF-8 text", path)));
    return std::move(*bytes);
}

}  // namespace

Outcome export_list(Session& s, const Json& params) {
    const auto file = kwl::keyword_list_text(s.library.catalog);
    Json refuses = Json::array();
    for (const auto& path : file.written)
        if (capture_one_refuses(path)) refuses.push_back(std::string(kwl::last_level(path)));
    Json answer{{"captureOneRefuses", std::move(refuses)},
                {"keywords", file.written.size()},
                {"unwritable", file.unwritable}};
    const auto typed = str_param(params, "path");
    const std::string path(base::trim_white(typed.value_or(std::string_view())));
    if (path.empty()) {
        answer["text"] = file.text;
        return answer;
    }
    // The one rule of every output file: never over an original, a sidecar or the library's
    // own files, and written whole or not at all, so a failure keeps the previous list.
    if (auto refused = WriteChecks{s}.check_write_target(path)) return std::unexpected(EngineError::Message{std::move(*refused)});
    if (auto written = engine::export_::write_with(path, file.text, true); !written)
        return std::unexpected(as_message(std::move(written.error())));
    answer["path"] = path;
    return answer;
}

Outcome import_list(Session& s, const Json& params) {
    std::string text;
    const auto path = str_param(params, "path");
    const auto trimmed = base::trim_white(path.value_or(std::string_view()));
    if (!trimmed.empty()) {
        auto read = read_list(trimmed);
        if (!read) return std::unexpected(std::move(read.error()));
        text = std::move(*read);
    } else if (const auto given = str_param(params, "text")) {
        if (given->size() > LIST_CAP)
            return std::unexpected(bad(IMPORT, fmt::format("larger than {} MB, not a keyword list", LIST_CAP_MB)));
        text = std::string(*given);
    } else {
        return std::unexpected(bad(IMPORT, "give `path` or `text`"));
    }
    auto entries = kwl::parse_keyword_list(text);
    if (!entries) return std::unexpected(bad(IMPORT, entries.error().message()));
    auto imported = kwl::import_keywords_ops(s.library.catalog, *entries);
    const Json answer{{"added", imported.added}, {"updated", imported.updated}};
    if (!imported.batch.ops.empty())
        if (auto done = s.commit("Import Keywords", std::move(imported.batch)); !done)
            return std::unexpected(std::move(done.error()));
    return answer;
}

}  // namespace zorva::engine::cmd::keywords
