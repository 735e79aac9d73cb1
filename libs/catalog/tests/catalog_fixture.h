// A catalog built through its own operations, for the builder and view tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"

namespace zorva_test {

namespace zc = zorva::catalog;

struct CatalogFixture {
    zc::Catalog catalog;

    void apply(zc::Op op) {
        auto r = catalog.apply(std::move(op));
        ASSERT_TRUE(r) << r.error().message();
    }

    // A photo in the library at /p/img<id>.jpg; `change` edits it before it is added.
    template <class Change = void (*)(zc::model::Photo&)>
    void photo(std::uint64_t id, std::vector<std::string> keywords = {}, Change change = [](zc::model::Photo&) {}) {
        auto p = zc::model::Photo::create(zc::model::PhotoId{id},
                                          zc::model::Source::file("/p/img" + std::to_string(id) + ".jpg"),
                                          "img" + std::to_string(id) + ".jpg", "JPG", 6000, 4000, "2024-01-01T00:00:00");
        p.meta.keywords = std::move(keywords);
        change(p);
        apply(zc::ops::AddPhoto{std::move(p)});
    }

    void listed(const std::string& path, zc::keywords::KeywordInfo info = {}) {
        apply(zc::ops::SetKeyword{path, std::move(info)});
    }

    std::vector<std::string> keywords_of(std::uint64_t id) const {
        return std::vector<std::string>(catalog.find_photo(zc::model::PhotoId{id})->meta.keywords);
    }

    // "path" for every listed entry, key order, with "*" when it is the default parent
    // and "{a,b}" for synonyms.
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        for (const auto& [key, e] : catalog.keyword_list()) {
            std::string s = e.path;
            if (!e.info.synonyms.empty()) {
                s += " {";
                for (std::size_t i = 0; i < e.info.synonyms.size(); ++i) s += (i ? "," : "") + e.info.synonyms[i];
                s += "}";
            }
            if (e.info.new_keywords_inside) s += " *";
            if (!e.info.include_on_export) s += " hidden";
            out.push_back(s);
        }
        return out;
    }
};

}  // namespace zorva_test
