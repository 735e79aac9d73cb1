#pragma once
// Luminar looks (".lmp" XML property lists of adjustment layers) and look collections
// (".mplumpack" zip archives of looks) as develop presets: the layers become Camera Raw
// properties, which the one foreign-preset builder converts.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/engine/presets/read.h"
#include "zorva/foreign/plist.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::engine::preset_luminar {

// What a stack of adjustment layers contributes to Camera Raw's settings.
struct Acc {
    struct Value {
        double value = 0;
        double min = 0;
        double max = 0;
    };
    std::map<std::string, Value> values;                                  // by property name
    std::map<std::string, std::vector<std::pair<double, double>>> curves;  // points on 0..1
    std::vector<std::string> skipped;                                      // each once, in order

    // Adds the layers of `list` (an "AdjustmentLayers" array), with their sublayers, at
    // `opacity`.
    void layers(const foreign::Plist& list, double opacity);
    // The "crs:" properties: values limited to their ranges, curves as "x, y" on 0..255.
    meta::xmp::PropertyMap props() const;

private:
    void layer(const foreign::Plist& layer, double opacity);
    void skip(std::string text);
};

// One look; `path` (a file's or an archive member's) serves only for its name. Failures:
// the property list's, malformed without adjustment layers, unsupported when nothing maps.
std::expected<preset_import::Imported, base::ErrorCause> read_lmp(std::string_view path, std::string_view bytes,
                                                             std::optional<std::string_view> group);

// Every look of a collection that reads (at least one), in the collection's group. With
// `skipped`, the members that do not read are listed there when others do (see read_zip for
// `budget` and the members it leaves out).
std::expected<std::vector<preset_import::Imported>, base::ErrorCause> read_mplumpack(
    std::string_view path, std::string_view bytes, foreign::ZipBudget* budget = nullptr,
    std::vector<foreign::ZipSkipped>* skipped = nullptr);

}  // namespace zorva::engine::preset_luminar
