// The folder scan asks the disk about single paths only where its listing cannot tell: none
// for an unchanged tree of plain names, and one for a photo recorded in another letter case.
// The number comes from the scan's debug line.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "in_child.h"
#include "sync_samples.h"
#include "zorva/base/log_install.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/sync.h"

namespace sync_questions {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zs = zorva::engine::sync;
namespace zl = zorva::base::log;

class SyncLines final : public zl::Logger {
public:
    explicit SyncLines(std::string* out) : out_(out) {}
    bool enabled(zl::Level, std::string_view target) const override { return target == "zorva_engine::sync"; }
    void log(const zl::Record& r) override { *out_ += std::string(r.message) + "\n"; }
    void flush() override {}

private:
    std::string* out_;
};

// A tree of `folders` × `per_folder` photo files, all in the catalog, scanned; the debug lines.
std::string scan_tree(std::size_t folders, std::size_t per_folder, bool other_case) {
    return zorva_test::in_child([&](std::string& out) {
        static std::string lines;
        static SyncLines logger(&lines);
        zl::set_logger(logger);
        zl::set_max_level(zl::LevelFilter::debug);
        zorva_test::TempDir root;
        zorva::catalog::Catalog catalog;
        std::vector<zm::PhotoId> ids;
        std::uint64_t next = 1;
        for (std::size_t f = 0; f < folders; ++f)
            for (std::size_t i = 0; i < per_folder; ++i) {
                const std::string name = fmt::format("IMG_{:05}.jpg", f * per_folder + i);
                const fs::path file = root / fmt::format("day{:02}", f) / name;
                import_samples::write_at(file, "");
                std::string recorded = file.string();
                if (other_case && next == 1) recorded = (file.parent_path() / "img_00000.JPG").string();
                auto p = sync_samples::photo_at(next, recorded);
                ids.push_back(p.id);
                ++next;
                if (!catalog.apply(zo::AddPhoto{std::move(p)})) out += "add failed\n";
            }
        zs::SyncInput input;
        input.folder = root.path().string();
        input.ids = ids;
        input.scan.catalog = std::make_shared<const zorva::catalog::Catalog>(std::move(catalog));
        input.catalog = input.scan.catalog;
        const auto changes = zs::scan_with(std::move(input), std::make_shared<zs::SyncProgress>());
        out += lines;
        out += fmt::format("missing {} new {}\n", changes.missing.size(), changes.fresh.size());
    });
}

TEST(SyncQuestions, NoneForAnUnchangedPlainTree) {
    EXPECT_EQ(scan_tree(10, 1000, false),
              "synchronize: 11 folders listed; the disk was asked 0 times about the library's photos\n"
              "missing 0 new 0\n");
}

TEST(SyncQuestions, OneForAPhotoRecordedInAnotherCase) {
    // The file is IMG_00000.jpg; the record says img_00000.JPG. This volume minds the case, so
    // the disk says it is missing and the file is new.
    EXPECT_EQ(scan_tree(1, 3, true),
              "synchronize: 2 folders listed; the disk was asked 1 times about the library's photos\n"
              "missing 1 new 1\n");
}

}  // namespace
}  // namespace sync_questions
