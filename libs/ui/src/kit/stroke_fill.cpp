// Dear ImGui's anti-aliased strokes and convex fills, with their edge normals made of an exact
// square root. The library's own build takes the processor's reciprocal square-root estimate,
// whose low bits differ between Intel and AMD, so the same frame moved its soft edges by a few
// ten-thousandths of a pixel from one machine to another and a picture compared to the bit
// could not be the same on both. The link redirects every call of the two functions, the
// library's own ones included, here (--wrap, see this library's CMakeLists.txt); the vertices
// and indices are the library's in every other respect.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

extern "C" {
// The linker resolves __real_ names to the library's own function and sends its callers to the
// __wrap_ ones. The rest of each name is the mangled member function, parameter types included, so
// a changed signature in ImGui needs new names here. The object pointer arrives as the plain first
// parameter.
void __real__ZN10ImDrawList19AddConvexPolyFilledEPK6ImVec2ij(ImDrawList* list, const ImVec2* points, int count,
                                                             ImU32 col);
void __wrap__ZN10ImDrawList11AddPolylineEPK6ImVec2ijif(ImDrawList* list, const ImVec2* points, int points_count,
                                                       ImU32 col, ImDrawFlags flags, float thickness);
void __wrap__ZN10ImDrawList19AddConvexPolyFilledEPK6ImVec2ij(ImDrawList* list, const ImVec2* points,
                                                             int points_count, ImU32 col);
}

namespace zorva::ui::kit::exact_edges {
namespace {

constexpr float MAX_INVERSE_LENGTH_SQUARED = 100.0f;  // the library's cap for sharp joins
constexpr int TEXTURED_LINE_WIDTH_LIMIT = 63;         // the widths baked into its font atlas

// Points that coincide leave (0, 0), so their segment adds nothing to a join instead of dividing
// by zero.
void normalize_over_zero(float& x, float& y) {
    const float d2 = x * x + y * y;
    if (d2 > 0.0f) {
        const float inverse = 1.0f / std::sqrt(d2);
        x *= inverse;
        y *= inverse;
    }
}

// Takes the mean of two unit normals and lengthens it until an offset along it moves both segments
// by the full distance. (0.5, 0.5) has squared length 0.5 and becomes (1, 1). For (0.05, 0) the
// factor would be 400; the cap of 100 makes it (5, 0) instead of (20, 0).
void fix_normal(float& x, float& y) {
    const float d2 = x * x + y * y;
    if (d2 > 0.000001f) {
        float inverse = 1.0f / d2;
        if (inverse > MAX_INVERSE_LENGTH_SQUARED) inverse = MAX_INVERSE_LENGTH_SQUARED;
        x *= inverse;
        y *= inverse;
    }
}

// Room for the normals and edge points of a path: on the stack for the usual few points.
class Scratch {
public:
    // The memory belongs to this object and a second call may hand out the same block again, so
    // take everything needed in one call and keep the object alive while the pointer is in use.
    ImVec2* take(std::size_t n) {
        if (n <= local_.size()) return local_.data();
        heap_.resize(n);
        return heap_.data();
    }

private:
    // Enough for 106 points of a thin line at 3 entries each, 64 of a thick line at 5, or 320 of a
    // convex fill at 1; longer paths go to the heap.
    std::array<ImVec2, 320> local_;
    std::vector<ImVec2> heap_;
};

ImVec2 offset(ImVec2 p, ImVec2 n, float by) { return {p.x + n.x * by, p.y + n.y * by}; }

// Moves the write pointer but not _VtxCurrentIdx, unlike PrimWriteVtx. The callers rely on that:
// they number their vertices from the old value and advance it afterwards.
void write_vertex(ImDrawList* list, ImVec2 pos, ImVec2 uv, ImU32 col) {
    list->_VtxWritePtr->pos = pos;
    list->_VtxWritePtr->uv = uv;
    list->_VtxWritePtr->col = col;
    ++list->_VtxWritePtr;
}

void write_indices(ImDrawList* list, std::initializer_list<unsigned> indices) {
    for (unsigned i : indices) *list->_IdxWritePtr++ = static_cast<ImDrawIdx>(i);
}

// One segment's normal per point (the last point of an open line repeats the one before).
void segment_normals(const ImVec2* points, int points_count, int segments, bool closed, ImVec2* normals) {
    for (int i1 = 0; i1 < segments; ++i1) {
        // The wrap to point 0 happens just for closed lines, which have as many segments as
        // points.
        const int i2 = i1 + 1 == points_count ? 0 : i1 + 1;
        float dx = points[i2].x - points[i1].x;
        float dy = points[i2].y - points[i1].y;
        normalize_over_zero(dx, dy);
        // The direction turned a quarter: a segment going right, (1, 0), has the normal (0, -1),
        // upwards on screen. For clockwise points this is outwards.
        normals[i1] = {dy, -dx};
    }
    // Reads the entry before the last, so there must be at least two points.
    if (!closed) normals[points_count - 1] = normals[points_count - 2];
}

ImVec2 averaged_normal(const ImVec2* normals, int i1, int i2) {
    float x = (normals[i1].x + normals[i2].x) * 0.5f;
    float y = (normals[i1].y + normals[i2].y) * 0.5f;
    fix_normal(x, y);
    return {x, y};
}

// Two or three vertices a point: a textured line of whole width, or a thin line's centre and
// its two soft edges.
void thin_or_textured_line(ImDrawList* list, const ImVec2* points, int points_count, int segments, bool closed,
                           ImU32 col, float thickness, bool use_texture, int integer_thickness) {
    const float aa = list->_FringeScale;
    const ImU32 col_trans = col & ~IM_COL32_A_MASK;
    const ImVec2 opaque_uv = list->_Data->TexUvWhitePixel;
    Scratch scratch;
    // One block for both arrays: a normal for each point, then two edge positions for each.
    ImVec2* normals = scratch.take(static_cast<std::size_t>(points_count) * 3);
    ImVec2* edges = normals + points_count;
    segment_normals(points, points_count, segments, closed, normals);
    // A textured line reaches one unit beyond its half width on each side, so width 3 gives 2.5.
    // An untextured thin line spans one fringe each way, whatever its thickness.
    const float half = use_texture ? thickness * 0.5f + 1 : aa;
    if (!closed) {
        const int last = points_count - 1;
        // In an open line the loop below never has point 0 as its i2, so the first point's edges
        // must be set here. The last point's are computed again there, from two equal normals.
        edges[0] = offset(points[0], normals[0], half);
        edges[1] = offset(points[0], normals[0], -half);
        edges[last * 2 + 0] = offset(points[last], normals[last], half);
        edges[last * 2 + 1] = offset(points[last], normals[last], -half);
    }
    const unsigned first = list->_VtxCurrentIdx;
    unsigned idx1 = first;
    for (int i1 = 0; i1 < segments; ++i1) {
        const int i2 = i1 + 1 == points_count ? 0 : i1 + 1;
        // The closing segment returns to the first point's vertices instead of using new ones. A
        // closed untextured triangle starting at vertex 100 joins 100 to 103, 103 to 106 and 106
        // to 100.
        const unsigned idx2 = i1 + 1 == points_count ? first : idx1 + (use_texture ? 2 : 3);
        ImVec2 dm = averaged_normal(normals, i1, i2);
        dm.x *= half;
        dm.y *= half;
        edges[i2 * 2 + 0] = {points[i2].x + dm.x, points[i2].y + dm.y};
        edges[i2 * 2 + 1] = {points[i2].x - dm.x, points[i2].y - dm.y};
        if (use_texture) {
            write_indices(list, {idx2 + 0, idx1 + 0, idx1 + 1, idx2 + 1, idx1 + 1, idx2 + 0});
        } else {
            // Two quads side by side, each from the centre line, offset 0, to one of the soft
            // edges, offsets 1 and 2.
            write_indices(list, {idx2 + 0, idx1 + 0, idx1 + 2, idx1 + 2, idx2 + 2, idx2 + 0,  //
                                 idx2 + 1, idx1 + 1, idx1 + 0, idx1 + 0, idx2 + 0, idx2 + 1});
        }
        idx1 = idx2;
    }
    if (use_texture) {
        // The whole width selects the entry; the caller has already kept it below
        // TEXTURED_LINE_WIDTH_LIMIT. The first half of the entry belongs to one edge of the line,
        // the second to the other.
        const ImVec4 uvs = list->_Data->TexUvLines[integer_thickness];
        for (int i = 0; i < points_count; ++i) {
            write_vertex(list, edges[i * 2 + 0], {uvs.x, uvs.y}, col);
            write_vertex(list, edges[i * 2 + 1], {uvs.z, uvs.w}, col);
        }
    } else {
        for (int i = 0; i < points_count; ++i) {
            // Full colour at the centre and zero alpha at the edges: interpolation between them
            // makes the softness. The order must match the offsets used for the indices.
            write_vertex(list, points[i], opaque_uv, col);
            write_vertex(list, edges[i * 2 + 0], opaque_uv, col_trans);
            write_vertex(list, edges[i * 2 + 1], opaque_uv, col_trans);
        }
    }
}

// Four vertices a point: the solid core's two edges and a soft edge outside each.
void thick_line(ImDrawList* list, const ImVec2* points, int points_count, int segments, bool closed, ImU32 col,
                float thickness) {
    const float aa = list->_FringeScale;
    const ImU32 col_trans = col & ~IM_COL32_A_MASK;
    const ImVec2 opaque_uv = list->_Data->TexUvWhitePixel;
    Scratch scratch;
    // A normal for each point, followed by its four edge positions.
    ImVec2* normals = scratch.take(static_cast<std::size_t>(points_count) * 5);
    ImVec2* edges = normals + points_count;
    segment_normals(points, points_count, segments, closed, normals);
    // Half the solid core. Thickness 3 with a fringe of 1 gives a core of 1 on each side and soft
    // edges out to 2, so half the colour is reached at 1.5, the line's nominal edge.
    const float half_inner = (thickness - aa) * 0.5f;
    if (!closed) {
        const int last = points_count - 1;
        for (int at : {0, last}) {
            edges[at * 4 + 0] = offset(points[at], normals[at], half_inner + aa);
            edges[at * 4 + 1] = offset(points[at], normals[at], half_inner);
            edges[at * 4 + 2] = offset(points[at], normals[at], -half_inner);
            edges[at * 4 + 3] = offset(points[at], normals[at], -(half_inner + aa));
        }
    }
    const unsigned first = list->_VtxCurrentIdx;
    unsigned idx1 = first;
    for (int i1 = 0; i1 < segments; ++i1) {
        const int i2 = i1 + 1 == points_count ? 0 : i1 + 1;
        const unsigned idx2 = i1 + 1 == points_count ? first : idx1 + 4;
        const ImVec2 dm = averaged_normal(normals, i1, i2);
        // Both offsets use the same lengthened normal, so the core and the soft bands bend at the
        // same corner line.
        const float out_x = dm.x * (half_inner + aa), out_y = dm.y * (half_inner + aa);
        const float in_x = dm.x * half_inner, in_y = dm.y * half_inner;
        const ImVec2 p = points[i2];
        edges[i2 * 4 + 0] = {p.x + out_x, p.y + out_y};
        edges[i2 * 4 + 1] = {p.x + in_x, p.y + in_y};
        edges[i2 * 4 + 2] = {p.x - in_x, p.y - in_y};
        edges[i2 * 4 + 3] = {p.x - out_x, p.y - out_y};
        // Three quads for each segment: the core between edges 1 and 2, then the soft band from 1
        // to 0 and the one from 2 to 3.
        write_indices(list, {idx2 + 1, idx1 + 1, idx1 + 2, idx1 + 2, idx2 + 2, idx2 + 1,  //
                             idx2 + 1, idx1 + 1, idx1 + 0, idx1 + 0, idx2 + 0, idx2 + 1,  //
                             idx2 + 2, idx1 + 2, idx1 + 3, idx1 + 3, idx2 + 3, idx2 + 2});
        idx1 = idx2;
    }
    for (int i = 0; i < points_count; ++i) {
        write_vertex(list, edges[i * 4 + 0], opaque_uv, col_trans);
        write_vertex(list, edges[i * 4 + 1], opaque_uv, col);
        write_vertex(list, edges[i * 4 + 2], opaque_uv, col);
        write_vertex(list, edges[i * 4 + 3], opaque_uv, col_trans);
    }
}

// Hard-edged quads, one a segment.
void aliased_line(ImDrawList* list, const ImVec2* points, int points_count, int segments, ImU32 col,
                  float thickness) {
    const ImVec2 opaque_uv = list->_Data->TexUvWhitePixel;
    // This path reserves its own room and advances _VtxCurrentIdx itself, because the caller
    // returns before doing either.
    list->PrimReserve(segments * 6, segments * 4);
    for (int i1 = 0; i1 < segments; ++i1) {
        const int i2 = i1 + 1 == points_count ? 0 : i1 + 1;
        const ImVec2 p1 = points[i1], p2 = points[i2];
        float dx = p2.x - p1.x;
        float dy = p2.y - p1.y;
        normalize_over_zero(dx, dy);
        // For a segment from (0,0) to (10,0) of thickness 2, dx becomes 1 and dy 0, and the
        // corners are (0,-1), (10,-1), (10,1) and (0,1). Neighbouring quads share no vertices and
        // are not joined at corners.
        dx *= thickness * 0.5f;
        dy *= thickness * 0.5f;
        write_vertex(list, {p1.x + dy, p1.y - dx}, opaque_uv, col);
        write_vertex(list, {p2.x + dy, p2.y - dx}, opaque_uv, col);
        write_vertex(list, {p2.x - dy, p2.y + dx}, opaque_uv, col);
        write_vertex(list, {p1.x - dy, p1.y + dx}, opaque_uv, col);
        const unsigned at = list->_VtxCurrentIdx;
        write_indices(list, {at, at + 1, at + 2, at, at + 2, at + 3});
        list->_VtxCurrentIdx += 4;
    }
}

}  // namespace
}  // namespace zorva::ui::kit::exact_edges

using namespace zorva::ui::kit::exact_edges;

extern "C" void __wrap__ZN10ImDrawList11AddPolylineEPK6ImVec2ijif(ImDrawList* list, const ImVec2* points,
                                                                  int points_count, ImU32 col, ImDrawFlags flags,
                                                                  float thickness) {
    // The open-line code in segment_normals depends on this lower limit.
    if (points_count < 2) return;
    const bool closed = (flags & ImDrawFlags_Closed) != 0;
    const int segments = closed ? points_count : points_count - 1;
    // Decided on the thickness as passed in, before it is raised to 1 below. With a fringe of 1, a
    // line of width 1 therefore counts as thin.
    const bool thick = thickness > list->_FringeScale;
    if (!(list->Flags & ImDrawListFlags_AntiAliasedLines)) {
        aliased_line(list, points, points_count, segments, col, thickness);
        return;
    }
    thickness = std::max(thickness, 1.0f);
    const int integer_thickness = static_cast<int>(thickness);
    const float fractional_thickness = thickness - static_cast<float>(integer_thickness);
    // Baked lines exist for whole widths at a fringe of 1. If the list allows the texture, width 2
    // uses it, while 2.5 goes to the thick path.
    const bool use_texture = (list->Flags & ImDrawListFlags_AntiAliasedLinesUseTex) &&
                             integer_thickness < TEXTURED_LINE_WIDTH_LIMIT && fractional_thickness <= 0.00001f &&
                             list->_FringeScale == 1.0f;
    // These counts must equal what the chosen helper writes. A closed thick line of 4 points takes
    // 72 indices and 16 vertices.
    const int idx_count = use_texture ? segments * 6 : (thick ? segments * 18 : segments * 12);
    const int vtx_count = use_texture ? points_count * 2 : (thick ? points_count * 4 : points_count * 3);
    // Has to precede the helpers: the reservation may start a new vertex offset, which changes the
    // _VtxCurrentIdx they count from.
    list->PrimReserve(idx_count, vtx_count);
    if (use_texture || !thick) {
        thin_or_textured_line(list, points, points_count, segments, closed, col, thickness, use_texture,
                              integer_thickness);
    } else {
        thick_line(list, points, points_count, segments, closed, col, thickness);
    }
    list->_VtxCurrentIdx += static_cast<ImDrawIdx>(vtx_count);
}

// Gives each point a solid inner vertex and a clear outer one, half a fringe to either side of the
// outline. The points must be convex and clockwise with y down, otherwise the clear vertices land
// inside.
extern "C" void __wrap__ZN10ImDrawList19AddConvexPolyFilledEPK6ImVec2ij(ImDrawList* list, const ImVec2* points,
                                                                        int points_count, ImU32 col) {
    if (points_count < 3) return;
    // Without soft edges the library takes no square root.
    if (!(list->Flags & ImDrawListFlags_AntiAliasedFill)) {
        __real__ZN10ImDrawList19AddConvexPolyFilledEPK6ImVec2ij(list, points, points_count, col);
        return;
    }
    const float aa = list->_FringeScale;
    const ImU32 col_trans = col & ~IM_COL32_A_MASK;
    const ImVec2 uv = list->_Data->TexUvWhitePixel;
    const int vtx_count = points_count * 2;
    // The interior takes points_count - 2 triangles and the fringe two for each edge: 4 points
    // need 6 + 24 = 30 indices and 8 vertices.
    list->PrimReserve((points_count - 2) * 3 + points_count * 6, vtx_count);
    const unsigned inner = list->_VtxCurrentIdx;
    // Inner and outer vertices alternate, so point i has them at inner + 2 * i and outer + 2 * i,
    // hence the shifts by one below.
    const unsigned outer = inner + 1;
    for (int i = 2; i < points_count; ++i) {
        write_indices(list, {inner, inner + (static_cast<unsigned>(i - 1) << 1), inner + (static_cast<unsigned>(i) << 1)});
    }
    Scratch scratch;
    ImVec2* normals = scratch.take(static_cast<std::size_t>(points_count));
    // Starting i0 at the last point handles the closing edge first. normals[i0] belongs to the
    // edge that leaves i0.
    for (int i0 = points_count - 1, i1 = 0; i1 < points_count; i0 = i1++) {
        float dx = points[i1].x - points[i0].x;
        float dy = points[i1].y - points[i0].y;
        normalize_over_zero(dx, dy);
        normals[i0] = {dy, -dx};
    }
    // A second pass, since a corner needs the normals of both the edge arriving from i0 and the
    // edge leaving i1.
    for (int i0 = points_count - 1, i1 = 0; i1 < points_count; i0 = i1++) {
        ImVec2 dm = averaged_normal(normals, i0, i1);
        dm.x *= aa * 0.5f;
        dm.y *= aa * 0.5f;
        write_vertex(list, {points[i1].x - dm.x, points[i1].y - dm.y}, uv, col);
        write_vertex(list, {points[i1].x + dm.x, points[i1].y + dm.y}, uv, col_trans);
        const unsigned a = static_cast<unsigned>(i0) << 1, b = static_cast<unsigned>(i1) << 1;
        write_indices(list, {inner + b, inner + a, outer + a, outer + a, outer + b, inner + b});
    }
    list->_VtxCurrentIdx += static_cast<ImDrawIdx>(vtx_count);
}
