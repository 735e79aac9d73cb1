#include "zorva/engine/walk.h"

#include "zorva/engine/write_places.h"

#include <algorithm>
#include <string>

namespace zorva::engine::walk {
namespace {

namespace fs = std::filesystem;

struct Pending {
    fs::path path;
    std::size_t depth = 0;  // of the folder holding it
};

// The folder's entries without those beginning with ".", in byte order of their names.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const auto name = it->path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    return out;
}

}  // namespace

Walked walk(const fs::path& start, const std::function<bool(const fs::path&)>& keep) {
    Walked walked;
    std::error_code ec;
    const fs::path tree = fs::canonical(start, ec);
    if (ec) return walked;

    std::vector<Pending> stack;
    const auto push_contents = [&](const fs::path& folder, std::size_t depth) {
        auto entries = entries_of(folder);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) stack.push_back({std::move(*it), depth});
    };
    push_contents(start, 0);
    std::size_t seen = 0;
    while (!stack.empty()) {
        if (seen == MAX_ENTRIES) {
            walked.cut_short = true;
            break;
        }
        ++seen;
        const Pending entry = std::move(stack.back());
        stack.pop_back();
        const auto status = fs::symlink_status(entry.path, ec);
        if (ec) continue;
        if (fs::is_symlink(status)) {
            // Only a file of the tree itself, reached under another name.
            const auto target = fs::status(entry.path, ec);
            if (ec || !fs::is_regular_file(target)) continue;
            const auto resolved = fs::canonical(entry.path, ec);
            if (ec || !originals::within(resolved, tree)) continue;
            if (keep(entry.path)) walked.files.push_back(entry.path);
        } else if (fs::is_directory(status)) {
            if (entry.depth + 1 <= MAX_DEPTH) push_contents(entry.path, entry.depth + 1);
        } else if (keep(entry.path)) {
            walked.files.push_back(entry.path);
        }
    }
    return walked;
}

}  // namespace zorva::engine::walk
