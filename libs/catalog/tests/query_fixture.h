// A small catalog for the query and rule tests: albums (plain, smart, folders), stacks
// and custom label names, answering the way the catalog does.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zorva/base/unicode.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/smart_album.h"

namespace zorva_test {

namespace zm = zorva::catalog::model;
namespace zq = zorva::catalog::query;

// The maps are public so that tests can fill or change them directly between questions.
class TestCatalog : public zq::CatalogContext {
public:
    std::map<zm::AlbumId, zm::Album> albums;
    std::set<zm::PhotoId> stacked;
    std::map<zm::ColorLabel, std::string> label_names;
    // Mutable because album_contains is const. It goes up on every call, including ones for
    // unknown albums.
    mutable int membership_questions = 0;

    // Returns the album stored in the map, so later edits through the reference take effect;
    // std::map keeps it valid as others are added. Reusing an id overwrites the earlier album.
    zm::Album& add_plain(std::uint64_t id, std::string name, std::vector<std::uint64_t> photos = {}) {
        zm::Album a;
        a.id = zm::AlbumId{id};
        a.name = std::move(name);
        for (auto p : photos) a.photos.push_back(zm::PhotoId{p});
        return albums[a.id] = a;
    }
    zm::Album& add_smart(std::uint64_t id, zq::Filter filter, std::string name = "smart") {
        zm::Album& a = add_plain(id, std::move(name));
        a.smart = std::move(filter);
        return a;
    }
    zm::Album& add_folder(std::uint64_t id, std::string name) {
        zm::Album& a = add_plain(id, std::move(name));
        a.folder = true;
        return a;
    }

    const zm::Album* album(zm::AlbumId id) const override {
        const auto it = albums.find(id);
        return it == albums.end() ? nullptr : &it->second;
    }
    bool album_contains(zm::AlbumId id, const zm::Photo& photo) const override {
        ++membership_questions;
        const auto* a = album(id);
        if (!a) return false;
        // A smart album is decided by its rules alone, and its photos list is not consulted. The
        // catalog passes itself on, so rules that ask about other albums come back here.
        if (a->smart) return zq::smart_album_contains(*a, photo, *this);
        return std::find(a->photos.begin(), a->photos.end(), photo.id) != a->photos.end();
    }
    // Walks the albums that smart filters test, using a stack in place of recursion. The target is
    // compared when found as a neighbour, so an album reaches itself only through a cycle: if 1
    // tests 2 and 2 tests 1, asking from 1 to 1 is true.
    bool album_reaches(zm::AlbumId from, zm::AlbumId to) const override {
        std::vector<zm::AlbumId> stack{from};
        std::set<zm::AlbumId> seen;
        while (!stack.empty()) {
            const auto id = stack.back();
            stack.pop_back();
            // Without this, a cycle that does not contain the target would loop forever.
            if (!seen.insert(id).second) continue;
            const auto* a = album(id);
            // Only smart albums lead on; plain ones, folders and unknown ids are dead ends.
            if (!a || !a->smart) continue;
            for (const auto next : a->smart->albums_tested()) {
                if (next == to) return true;
                stack.push_back(next);
            }
        }
        return false;
    }
    bool in_stack(zm::PhotoId photo) const override { return stacked.contains(photo); }
    // Custom names win over the built-in ones and are compared with case folded on both sides. If
    // two labels share a name, the lower one in map order is returned.
    std::optional<zm::ColorLabel> label_from_name(std::string_view text) const override {
        const std::string wanted = zorva::base::to_lower(text);
        for (const auto& [label, name] : label_names)
            if (zorva::base::to_lower(name) == wanted) return label;
        return zm::parse_color_label(text);
    }
    // The view points into the map's string, so it lasts only until that name is changed or
    // erased.
    std::optional<std::string_view> label_name(zm::ColorLabel label) const override {
        const auto it = label_names.find(label);
        if (it == label_names.end()) return std::nullopt;
        return it->second;
    }
};

// A photo with a file, an import time and nothing else.
inline zm::Photo photo(std::uint64_t id, std::string file_name = "IMG_0001.JPG") {
    // The path is derived from the file name, so photos made with the default name share one
    // source and differ only by id.
    return zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/photos/" + file_name), file_name, "JPG", 6000, 4000,
                             "2026-09-28T09:30:00");
}

// Each face gets the same box, so only the name tells them apart.
inline zorva::meta::Region face(std::string name) {
    return zorva::meta::Region{{0.1, 0.1, 0.2, 0.2}, zorva::meta::RegionKind::face(), std::move(name), std::nullopt};
}

}  // namespace zorva_test
