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

#include "zorva/engine/preset_read.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::engine::preset_luminar {

// One value of an XML property list. A dictionary keeps its pairs in document order,
// repeated keys included, as `keys` beside `items`; lookups take the first pair.
struct Plist {
    enum class Kind { Dict, Array, String, Number, Bool, Data };
    Kind kind = Kind::Dict;
    std::vector<std::string> keys;  // Dict: one per item
    std::vector<Plist> items;       // Dict and Array
    std::string text;               // String (a date stays text)
    double number = 0;              // Number
    bool flag = false;              // Bool

    bool is_dict() const { return kind == Kind::Dict; }
    bool is_array() const { return kind == Kind::Array; }
    // The value of the first pair with exactly that key; none for other kinds.
    const Plist* get(std::string_view key) const;
    std::optional<double> num() const;
    // Every item's number; none when one item is not a number.
    std::optional<std::vector<double>> nums() const;

    friend bool operator==(const Plist&, const Plist&) = default;
};

inline constexpr int PLIST_MAX_DEPTH = 64;

// The top value of an XML property list; "binary property lists are not supported",
// "property list: {problem} at byte {offset}" or "property list: bad number \"{text}\"".
std::expected<Plist, std::string> parse_plist(std::string_view bytes);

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
    void layers(const Plist& list, double opacity);
    // The "crs:" properties: values limited to their ranges, curves as "x, y" on 0..255.
    meta::xmp::PropertyMap props() const;

private:
    void layer(const Plist& layer, double opacity);
    void skip(std::string text);
};

// One look; `path` (a file's or an archive member's) serves only for its name.
std::expected<preset_import::Imported, std::string> read_lmp(std::string_view path, std::string_view bytes,
                                                             std::optional<std::string_view> group);

// Every look of a collection that reads (at least one), in the collection's group. With
// `skipped`, the members that do not read are listed there when others do (see read_zip for
// `budget` and the members it leaves out).
std::expected<std::vector<preset_import::Imported>, std::string> read_mplumpack(
    std::string_view path, std::string_view bytes, preset_import::ZipBudget* budget = nullptr,
    std::vector<preset_import::ZipSkipped>* skipped = nullptr);

}  // namespace zorva::engine::preset_luminar
