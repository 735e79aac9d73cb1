// Helpers of the tests that apply a catalog to a library: catalog photos made by hand, the
// operations of the committed batch, and an application that must succeed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/catalog/ops/op.h"
#include "zorva/engine/migrate/lightroom_apply.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/engine/session.h"

namespace zorva_test::apply_samples {

namespace lc = zorva::engine::lightroom_catalog;
namespace zo = zorva::catalog::ops;
using Row = std::vector<std::pair<std::string, zorva::foreign::catalog_rows::RowValue>>;

inline constexpr std::string_view CATALOG = "/cat/Main.lrcat";

// A catalog photo whose original may be opened; its image row holds its id and `row`.
inline lc::CatalogPhoto catalog_photo(std::int64_t id, std::string path, Row row = {}) {
    lc::CatalogPhoto p;
    p.id_local = id;
    p.id_global = "G-" + std::to_string(id);
    p.original_path = std::move(path);
    p.original_access = lc::OriginalAccess::opened();
    row.insert(row.begin(), {"id_local", id});
    p.image = zorva::foreign::catalog_rows::CatalogRow::of(row);
    return p;
}

inline lc::CatalogImport catalog_of(std::vector<lc::CatalogPhoto> photos) {
    lc::CatalogImport import;
    import.catalog_path = std::string(CATALOG);
    import.photos = std::move(photos);
    return import;
}

inline lc::AppliedImport applied(zorva::engine::Session& s, lc::CatalogImport import, lc::ApplyInput input = {}) {
    input.undo_mark = s.library.stacks.undo.size();
    auto r = lc::apply_prepared(s, std::move(import), std::move(input));
    if (!r) {
        ADD_FAILURE() << r.error().message();
        return {};
    }
    return std::move(*r);
}

// The operations of the newest queued batch, by their kind's name.
inline std::vector<std::string> op_kinds(const zorva::engine::Session& s) {
    std::vector<std::string> kinds;
    if (s.library.queued.empty()) return kinds;
    const auto* batch = std::get_if<zo::Batch>(&s.library.queued.back().value);
    if (!batch) return kinds;
    for (const auto& op : batch->ops) kinds.emplace_back(op.tag());
    return kinds;
}

}  // namespace zorva_test::apply_samples
