// Reading the fields of Camera Raw's structures, and the local fields this program maps.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/crs_masks.h"

namespace zorva::foreign::crs_masks {

namespace {

// Only ASCII letters are folded and no trimming is done, so "TRUE" passes and " true" does not.
bool ascii_is_true(std::string_view t) {
    if (t.size() != 4) return false;
    constexpr std::string_view word = "true";
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = t[i] >= 'A' && t[i] <= 'Z' ? static_cast<char>(t[i] - 'A' + 'a') : t[i];
        if (c != word[i]) return false;
    }
    return true;
}

// Runs after the row's scale has been applied. Hue is clamped, not wrapped: 370 becomes 360.
double local_clamp(std::string_view key, double v) {
    if (key == "exposure") return std::clamp(v, -4.0, 4.0);
    if (key == "color_hue") return std::clamp(v, 0.0, 360.0);
    return std::clamp(v, -100.0, 100.0);
}

// "exposure2012" as Camera Raw names it: "LocalExposure2012"; none for an empty key.
std::optional<std::string> template_field(std::string_view key) {
    // An empty key must stop here, because out[5], the first character after "Local", would then
    // be no letter of the key.
    if (key.empty()) return std::nullopt;
    std::string out = "Local" + std::string(key);
    char& first = out[5];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    return out;
}

}  // namespace

bool is_local_field(std::string_view name) {
    return std::any_of(LOCAL_FIELDS.begin(), LOCAL_FIELDS.end(), [&](const LocalField& f) { return f.field == name; });
}

nlohmann::json local_values(const LocalLookup& lookup) {
    nlohmann::json out = nlohmann::json::object();
    for (const LocalField& row : LOCAL_FIELDS) {
        const std::string key(row.key);
        // Table order is priority: the first row with a finite value claims the key, even with 0,
        // while missing or non-finite values leave it open for later rows.
        if (out.contains(key)) continue;
        const auto v = lookup(row.field);
        if (!v || !std::isfinite(*v)) continue;
        out[key] = local_clamp(row.key, *v * row.scale);
    }
    return out;
}

nlohmann::json local_values(std::span<const std::pair<std::string, foreign::Lua>> entries) {
    return local_values([&](std::string_view name) -> std::optional<double> {
        for (const auto& [key, value] : entries) {
            // The first entry with a matching name decides; if its value is not a number, the
            // lookup gives none without trying later entries.
            if (template_field(key) != name) continue;
            const double* n = value.as_number();
            if (!n) return std::nullopt;
            return *n;
        }
        return std::nullopt;
    });
}

nlohmann::json local_values(const meta::xmp::XmpValue& correction) {
    // The table's names carry no prefix, so it is added here.
    return local_values([&](std::string_view name) { return number(correction, "crs:" + std::string(name)); });
}

std::optional<std::string_view> text(const meta::xmp::XmpValue& value, std::string_view field) {
    const meta::xmp::XmpValue* f = value.field(field);
    if (!f) return std::nullopt;
    const auto t = f->text();
    // An empty field counts as missing, and number relies on that when it looks at the first
    // character.
    if (!t || t->empty()) return std::nullopt;
    return t;
}

std::optional<double> number(const meta::xmp::XmpValue& value, std::string_view field) {
    auto t = text(value, field);
    if (!t) return std::nullopt;
    // One leading plus is removed before parsing, so "+0.50" is handed on as "0.50".
    if (t->front() == '+') t->remove_prefix(1);
    const auto v = foreign::crs::decimal(*t);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// A missing field is false, as is text other than "1" or "true" in some ASCII case; callers that
// need another default must test for the field first, as radial and correction_active do.
bool flag(const meta::xmp::XmpValue& value, std::string_view field) {
    const auto t = text(value, field);
    return t && (*t == "1" || ascii_is_true(*t));
}

// A non-finite coordinate becomes an explicit null, so code reading a point back has to check
// is_number, as spot does.
nlohmann::json pt(double x, double y) {
    const auto coordinate = [](double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); };
    return {{"x", coordinate(x)}, {"y", coordinate(y)}};
}

std::optional<nlohmann::json> dab_point(std::string_view dab) {
    constexpr std::string_view white = " \t\n\r\f\v";
    std::optional<double> x;
    bool first = true;
    std::size_t at = dab.find_first_not_of(white);
    while (at != std::string_view::npos) {
        const std::size_t end = std::min(dab.find_first_of(white, at), dab.size());
        const std::string_view token = dab.substr(at, end - at);
        at = dab.find_first_not_of(white, end);
        // The first token is dropped unread, so "d 0.5 0.25" gives (0.5, 0.25), while "0.5 0.25"
        // has one number left and gives none.
        if (first) {
            first = false;
            continue;
        }
        const auto v = foreign::crs::decimal(token);
        if (!v) continue;
        if (!x)
            x = v;
        else
            return pt(*x, *v);
    }
    return std::nullopt;
}

nlohmann::json dab_points(const meta::xmp::XmpValue& value, std::string_view field) {
    // Dabs without two numbers are left out silently; an empty array tells brush and spot that
    // nothing was usable.
    nlohmann::json points = nlohmann::json::array();
    const meta::xmp::XmpValue* f = value.field(field);
    if (!f) return points;
    const auto add = [&](const meta::xmp::XmpValue& item) {
        if (const auto t = item.text())
            if (auto p = dab_point(*t)) points.push_back(std::move(*p));
    };
    if (const auto* items = f->as_array())
        for (const auto& item : *items) add(item);
    else
        add(*f);
    return points;
}

}  // namespace zorva::foreign::crs_masks
