// The camera and lens elements of a lensfun document. Only the elements and models used
// here are read; invalid numbers fall back to defaults or drop the single entry.

#include <algorithm>
#include <cmath>

#include "document.h"
#include "text.h"
#include "zorva/lensdb/lensdb.h"
#include "zorva/lensdb/xml.h"

namespace zorva::lensdb {

using xml::Node;

namespace {

constexpr double MAX_VALUE = 1'000'000;  // focal lengths, apertures, distances

// The result is a view into the node's text, valid only while the node lives. A missing element
// and a blank one both give empty text.
std::string_view text_of(const Node* n) { return n ? text::trim(n->text) : std::string_view{}; }

// Both limits are allowed. Empty text is no number, so a missing element ends up at the caller's
// default.
std::optional<double> crop_factor_of(std::optional<std::string_view> t) {
    const auto v = t ? text::number(*t) : std::nullopt;
    if (v && std::isfinite(*v) && *v >= 0.05 && *v <= 20) return v;
    return std::nullopt;
}

// Both ends are excluded, so zero and MAX_VALUE itself fail.
bool in_open_range(std::optional<double> v) { return v && std::isfinite(*v) && *v > 0 && *v < MAX_VALUE; }

std::optional<double> attribute_number(const Node& n, std::string_view key) {
    const auto t = n.attribute(key);
    return t ? text::number(*t) : std::nullopt;
}

// A coefficient: missing, unparsable and non-finite values take the default.
double coefficient(const Node& n, std::string_view key, double fallback) {
    const auto v = attribute_number(n, key);
    return v && std::isfinite(*v) ? *v : fallback;
}

// Maker and model are required; the mount may stay empty and the crop factor falls back to 1.
// Where an element is repeated, only the first counts.
std::optional<Camera> read_camera(const Node& n) {
    Camera c;
    c.maker = text_of(n.first("maker"));
    c.model = text_of(n.first("model"));
    if (c.maker.empty() || c.model.empty()) return std::nullopt;
    c.mount = text_of(n.first("mount"));
    c.crop_factor = crop_factor_of(text_of(n.first("cropfactor"))).value_or(1.0);
    return c;
}

// One calibration entry into `p`; entries without a valid focal length or a known model
// are passed over.
void read_entry(const Node& e, Profile& p) {
    const auto focal = attribute_number(e, "focal");
    auto model = e.attribute("model");
    // Checked before anything is added, so the focal lengths stored in a profile are finite and
    // positive and can be sorted with <.
    if (!in_open_range(focal) || !model) return;
    model = text::trim(*model);
    const auto c = [&](std::string_view key, double fallback) { return coefficient(e, key, fallback); };
    using model::Distortion;
    using model::Tca;
    if (e.name == "distortion") {
        // Missing coefficients are 0, which makes each of these distortion models a ratio of 1 at
        // every radius.
        if (*model == "poly3") p.distortion.push_back({*focal, {Distortion::Poly3{c("k1", 0)}}});
        else if (*model == "poly5") p.distortion.push_back({*focal, {Distortion::Poly5{c("k1", 0), c("k2", 0)}}});
        else if (*model == "ptlens")
            p.distortion.push_back({*focal, {Distortion::PtLens{c("a", 0), c("b", 0), c("c", 0)}}});
    } else if (e.name == "tca") {
        // The scale terms default to 1 and the others to 0, so an entry without coefficients
        // leaves the channels aligned.
        if (*model == "linear") p.tca.push_back({*focal, {Tca::Linear{c("kr", 1), c("kb", 1)}}});
        else if (*model == "poly3")
            p.tca.push_back({*focal, {Tca::Poly3{c("vr", 1), c("vb", 1), c("cr", 0), c("cb", 0), c("br", 0), c("bb", 0)}}});
    } else if (e.name == "vignetting" && *model == "pa") {
        const auto aperture = attribute_number(e, "aperture");
        // An entry without a usable aperture is dropped, while a bad distance only falls back to
        // 1000, which counts as far away.
        if (!in_open_range(aperture)) return;
        const auto distance = attribute_number(e, "distance");
        p.vignetting.push_back({*focal, *aperture, in_open_range(distance) ? *distance : 1000.0, c("k1", 0), c("k2", 0),
                                c("k3", 0)});
    }
}

// Appends one profile for each calibration element that holds at least one usable entry. A lens
// without a maker, a model name or a calibration adds nothing.
void read_lens(const Node& n, std::vector<Profile>& out) {
    Profile lens;
    lens.maker = text_of(n.first("maker"));
    if (lens.maker.empty()) return;
    for (const Node& m : n.kids("model"))
        if (auto t = text_of(&m); !t.empty()) lens.models.emplace_back(t);
    if (lens.models.empty()) return;
    for (const Node& m : n.kids("mount"))
        if (auto t = text_of(&m); !t.empty()) lens.mounts.emplace_back(t);
    lens.crop_factor = crop_factor_of(text_of(n.first("cropfactor"))).value_or(1.0);
    lens.aspect = aspect_of(text_of(n.first("aspect-ratio"))).value_or(1.5);
    // Without a type the profile keeps its default; any other type switches off distortion_ratio.
    if (auto type = text_of(n.first("type")); !type.empty())
        lens.rectilinear = text::equal_ignoring_ascii_case(type, "rectilinear");

    for (const Node& cal : n.kids("calibration")) {
        // Starts from the lens's shared fields, whose entry lists are still empty, so entries of
        // one calibration do not reach the next.
        Profile p = lens;
        // The calibration's own value wins, then the lens's, then the default already stored in
        // the lens.
        p.crop_factor = crop_factor_of(cal.attribute("cropfactor")).value_or(lens.crop_factor);
        p.aspect = aspect_of(cal.attribute("aspect-ratio")).value_or(lens.aspect);
        for (const Node& e : cal.children) read_entry(e, p);
        if (p.distortion.empty() && p.tca.empty() && p.vignetting.empty()) continue;
        // Focal lengths are finite here, so < is a total order.
        std::ranges::stable_sort(p.distortion, {}, &FocalDistortion::focal);
        // Vignetting entries stay in document order, because VignettingAt does its own selection
        // and sorting.
        std::ranges::stable_sort(p.tca, {}, &FocalTca::focal);
        out.push_back(std::move(p));
    }
}

}  // namespace

// Accepts "3:2" or "1.5" and returns long side over short side: "2:3" gives 0.667, which is
// inverted to 1.5. The result lies between 1 and 10.
std::optional<double> aspect_of(std::optional<std::string_view> t) {
    if (!t) return std::nullopt;
    std::optional<double> v;
    // Splits at the first colon and trims each half, so "3 : 2" works, while "3:2:1" fails because
    // "2:1" is not a number.
    if (const auto colon = t->find(':'); colon != std::string_view::npos) {
        const auto a = text::number(t->substr(0, colon));
        const auto b = text::number(t->substr(colon + 1));
        if (a && b) v = *a / *b;
    } else {
        v = text::number(*t);
    }
    if (!v) return std::nullopt;
    if (*v < 1) v = 1 / *v;
    // Division by zero ends here as infinity or NaN: "3:0" is infinite, and "0" becomes infinite
    // once inverted. Negative ratios fail the lower limit.
    if (!std::isfinite(*v) || *v < 1 || *v > 10) return std::nullopt;
    return v;
}

// Passes false because nothing is known about the encoding, which makes the tree builder check it.
std::expected<LensDb, Error> LensDb::parse(std::string_view bytes) { return read_document(bytes, false); }

// With `valid_utf8` true the check is skipped, so the caller must already have established it.
// Only malformed XML, excessive size or a missing root element is an error; unusable cameras and
// lenses are left out.
std::expected<LensDb, Error> read_document(std::string_view bytes, bool valid_utf8) {
    auto root = xml::parse_document(bytes, valid_utf8);
    if (!root) return std::unexpected(root.error());
    const Node* db = root->first("lensdatabase");
    if (!db) return std::unexpected(Error::xml("no <lensdatabase> element"));
    LensDb out;
    for (const Node& n : db->kids("camera"))
        if (auto c = read_camera(n)) out.cameras.push_back(std::move(*c));
    for (const Node& n : db->kids("lens")) read_lens(n, out.lenses);
    return out;
}

}  // namespace zorva::lensdb
