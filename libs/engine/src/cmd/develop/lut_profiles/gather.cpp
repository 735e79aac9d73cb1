// Gathering ".cube" texts from files, folder trees and zip archives.

#include <filesystem>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/foreign/zip.h"
#include "zorva/engine/files/walk.h"
#include "zorva/engine/files/write_places.h"
#include "zorva/fsx/read.h"

namespace zorva::engine::cmd::lut_profiles {
namespace {

namespace fs = std::filesystem;

bool has_extension(const fs::path& path, std::string_view lower) {
    return base::to_lower(base::to_valid_utf8(path.extension().native())) == lower;
}

std::string text_of(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// Profiles come from the named tree alone: no file reached through a link to a folder, and a
// link to a file only when that file lies in the tree too (a link to "/proc/self/cwd" or a
// private folder imports nothing from there).
bool in_named_tree(const fs::path& start, const fs::path& tree, const fs::path& file) {
    std::error_code ec;
    const fs::path folder = fs::canonical(file.parent_path(), ec);
    const fs::path below = file.parent_path().lexically_relative(start);
    if (ec || folder != (below == "." ? tree : (tree / below).lexically_normal())) return false;
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return !ec;
    if (!fs::is_regular_file(fs::status(file, ec)) || ec) return false;
    const fs::path target = fs::canonical(file, ec);
    return !ec && originals::within(target, tree);
}

// A file read as UTF-8 text into the items, or its failure.
void read_text(Gathered& out, const fs::path& path, std::optional<std::string> group_source) {
    const auto stem = text_of(path.stem());
    auto bytes = fsx::read_regular(path, CUBE_CAP);
    if (!bytes) {
        out.failed.emplace_back(stem, bytes.error().message());
        return;
    }
    if (base::to_valid_utf8(*bytes) != *bytes) {
        out.failed.emplace_back(stem, "the file is not UTF-8 text");
        return;
    }
    out.items.push_back({stem, std::move(*bytes), std::move(group_source)});
}

bool cube_member(std::string_view name) {
    return name.size() >= 5 && base::to_lower(std::string(name.substr(name.size() - 5))) == ".cube";
}

void read_archive(Gathered& out, const fs::path& path, foreign::ZipBudget& budget) {
    const auto archive_stem = text_of(path.stem());
    const auto bytes = fsx::read_regular(path, CUBE_CAP);
    if (!bytes) {
        out.failed.emplace_back(archive_stem, bytes.error().message());
        return;
    }
    std::vector<foreign::ZipSkipped> skipped;
    foreign::ZipRead how;
    how.budget = &budget;
    how.skipped = &skipped;
    how.wanted = cube_member;
    auto members = foreign::read_zip(*bytes, how);
    for (auto& one : skipped) out.skipped.emplace_back(text_of(path) + "/" + one.name, std::move(one.reason));
    if (!members) {
        out.failed.emplace_back(archive_stem, std::move(members.error().message));
        return;
    }
    for (auto& member : *members) {
        const auto& name = member.name;
        // The member's name only ever gives a stem and a group, never a path to write.
        const auto cut = name.find_last_of("/\\");
        const std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
        std::string folder = archive_stem;
        if (cut != std::string::npos) {
            const std::string_view holder(name.data(), cut);
            const auto up = holder.find_last_of("/\\");
            folder = std::string(up == std::string_view::npos ? holder : holder.substr(up + 1));
        }
        out.items.push_back({text_of(fs::path(file).stem()), base::to_valid_utf8(member.bytes), std::move(folder)});
    }
}

}  // namespace

Gathered cube_files(std::span<const std::string> paths) {
    Gathered out;
    foreign::ZipBudget budget;
    for (const auto& given : paths) {
        const fs::path path(given);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            const fs::path tree = fs::canonical(path, ec);
            if (ec) continue;
            const auto walked =
                walk::walk(path, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, [&](const fs::path& file) {
                    return has_extension(file, ".cube") && in_named_tree(path, tree, file);
                });
            for (const auto& file : walked.files) read_text(out, file, text_of(file.parent_path().filename()));
        } else if (has_extension(path, ".zip")) {
            read_archive(out, path, budget);
        } else {
            read_text(out, path, std::nullopt);
        }
    }
    return out;
}

}  // namespace zorva::engine::cmd::lut_profiles
