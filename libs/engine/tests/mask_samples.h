#pragma once
// Masks, documents and sessions shared by the mask commands' tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "develop_samples.h"
#include "engine_samples.h"
#include "zorva/develop/mask.h"
#include "zorva/engine/session.h"

namespace mask_samples {

namespace zm = zorva::catalog::model;
namespace ds = zorva::develop::settings;
using develop_samples::fails;
using develop_samples::invalid;
using develop_samples::ok;
using nlohmann::json;
using zorva::engine::Session;

inline ds::BrushStroke stroke(std::vector<zorva::geom::Point> points, double size = 0.03) {
    ds::BrushStroke s;
    s.points = std::move(points);
    s.size = size;
    return s;
}

inline ds::MaskComponent brush(std::size_t strokes) {
    ds::BrushShape shape;
    for (std::size_t i = 0; i < strokes; ++i) shape.strokes.push_back(stroke({{0.1, 0.1}, {0.2, 0.2}}));
    return {std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{std::move(shape)}};
}

inline ds::MaskComponent linear() {
    return {std::nullopt, ds::MaskOp::Add, false, ds::MaskShape{ds::LinearShape{{0.5, 0.2}, {0.5, 0.8}}}};
}

inline ds::Mask mask(std::uint32_t id, std::string name, std::vector<ds::MaskComponent> parts = {linear()}) {
    ds::Mask m;
    m.id = id;
    m.name = std::move(name);
    m.components = std::move(parts);
    return m;
}

// Masks 1 "A" (a gradient), 2 "B" (a gradient, then a brush of two strokes named "x"; contrast
// 20, refine 40) and 3 "C".
inline std::vector<ds::Mask> three_masks() {
    auto b = mask(2, "B", {linear(), brush(2)});
    b.components[1].name = "x";
    b.adjust.contrast = 20;
    b.refine = 40;
    return {mask(1, "A"), std::move(b), mask(3, "C")};
}

inline std::vector<ds::Mask> many_masks(std::uint32_t n) {
    std::vector<ds::Mask> out;
    for (std::uint32_t id = 1; id <= n; ++id) out.push_back(mask(id, "Mask " + std::to_string(id)));
    return out;
}

inline zm::Photo photo_with(std::uint64_t id, std::vector<ds::Mask> masks) {
    auto p = samples::photo(id);
    auto doc = *p.develop;
    doc.masks = std::move(masks);
    p.develop = zm::SharedSettings(std::move(doc));
    return p;
}

// Photo 1 holding `masks` (photo 2 without any), photo 1 active and selected, nothing else.
inline Session session_with(std::vector<ds::Mask> masks, std::optional<std::uint32_t> selected = std::nullopt) {
    Session s;
    samples::add(s, photo_with(1, std::move(masks)));
    samples::add(s, samples::photo(2));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    s.library.active_mask = selected;
    return s;
}

inline const std::vector<ds::Mask>& masks_of(const Session& s, std::uint64_t photo = 1) {
    return develop_samples::doc(s, photo).masks;
}

inline const ds::Mask* find(const Session& s, std::uint32_t id) {
    for (const auto& m : masks_of(s))
        if (m.id == id) return &m;
    return nullptr;
}

inline const ds::Mask& m(const Session& s, std::uint32_t id) {
    const auto* found = find(s, id);
    if (!found) throw std::runtime_error("no mask " + std::to_string(id));
    return *found;
}

// A mask command that fails with an invalid-parameters error.
struct Failure {
    const char* name;
    const char* id;
    json params;
    std::optional<std::uint32_t> selected;
    std::string message;  // after "invalid parameters for `id`: "; a start only when `prefix`
    bool prefix = false;
};

inline std::vector<std::uint32_t> ids_of(const Session& s) {
    std::vector<std::uint32_t> out;
    for (const auto& m : masks_of(s)) out.push_back(m.id);
    return out;
}

inline json active(std::optional<std::uint32_t> id) { return {{"activeMask", id ? json(*id) : json(nullptr)}}; }

// The failure on photo 1 of three_masks() with its selection: its message, and the document,
// the selection and the undo history as they were.
inline void expect_refused_on_three_masks(const Failure& f) {
    SCOPED_TRACE(f.name);
    auto s = session_with(three_masks(), f.selected);
    const auto before = develop_samples::doc(s, 1);
    const auto message = fails(s, f.id, f.params);
    const auto want = invalid(f.id, f.message);
    if (f.prefix)
        EXPECT_TRUE(message.starts_with(want)) << message;
    else
        EXPECT_EQ(message, want);
    EXPECT_EQ(develop_samples::doc(s, 1), before);
    EXPECT_EQ(s.library.active_mask, f.selected);
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

}  // namespace mask_samples
