// A small library of photo records for the keyword, date and grouping tests: photos kept
// ascending by id, with the walk and find functions the views take.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/library_view.h"
#include "zorva/catalog/model/photo.h"

namespace zorva_test {

// The hand-made keyword list of tests/data, in the form our writer gives it.
inline std::string keyword_list_fixture() {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/keyword_list.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace zc = zorva::catalog;

struct TestLibrary {
    std::map<zc::model::PhotoId, zc::model::Photo> photos;
    zc::keywords::KeywordList list;

    zc::model::Photo& add(std::uint64_t id, std::vector<std::string> keywords = {}) {
        auto p = zc::model::Photo::create(zc::model::PhotoId{id}, zc::model::Source::file("/p/img" + std::to_string(id) + ".jpg"),
                                          "img" + std::to_string(id) + ".jpg", "JPG", 6000, 4000,
                                          "2024-01-01T00:00:00");
        p.meta.keywords = std::move(keywords);
        return photos.insert_or_assign(p.id, std::move(p)).first->second;
    }

    void listed(const std::string& path, zc::keywords::KeywordInfo info = {}) {
        list[zc::keywords::key_of(path)] = {path, std::move(info)};
    }

    // Callable as a PhotoWalk.
    auto walk() const {
        return [this](zc::PhotoVisit visit) {
            for (const auto& [id, p] : photos) visit(p);
        };
    }
    auto find() const {
        return [this](zc::model::PhotoId id) -> const zc::model::Photo* {
            const auto it = photos.find(id);
            return it == photos.end() ? nullptr : &it->second;
        };
    }
};

}  // namespace zorva_test
