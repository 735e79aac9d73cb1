// What both download managers share that is not a template: the transfer's limits, the
// failure text, and the staging folder's paths.

#include "manager_impl.h"

#include "../session/first_characters.h"

namespace zorva::engine::downloads {

namespace fs = std::filesystem;

fetch::Options transfer_options() {
    fetch::Options options;
    options.connect_timeout = std::chrono::seconds(15);
    options.read_timeout = std::chrono::seconds(30);
    options.attempts = 3;
    return options;
}

std::string failure_message(const fetch::DownloadError& error) {
    if (error.reason() != fetch::DownloadError::Reason::Failed) return error.message();
    std::string joined;
    for (const auto& line : error.lines()) joined += (joined.empty() ? "" : "; ") + line;
    return "could not download the model (" + first_characters(joined, 300) +
           "): check the internet connection, or get the file from its page and add it yourself";
}

bool same_path(const fs::path& a, const fs::path& b) {
    const auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const auto& part : p)
            if (!part.empty()) out.push_back(part);
        return out;
    };
    return parts(a) == parts(b);
}

std::optional<fs::path> staged_in(const fs::path& folder, const std::string& name) {
    // Only a plain name stays in the folder: nothing outside it is ever deleted.
    const fs::path file(name);
    if (name.empty() || name == "." || name == ".." || file.filename() != file) return std::nullopt;
    return folder / file;
}

void remove_quietly(const std::optional<fs::path>& path) {
    if (!path) return;
    std::error_code ec;
    fs::remove(*path, ec);
}

}  // namespace zorva::engine::downloads
