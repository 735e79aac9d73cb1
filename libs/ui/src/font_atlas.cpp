/*
 * Renders font families with FreeType at the requested sizes and places the glyphs in a Dear ImGui
 * atlas. build_atlas makes a job of each family and size, and pool workers turn each job into
 * metrics, pixels and a list of missing characters. Back on the calling thread the glyph
 * rectangles are registered, the atlas is built, and only then are the pixels copied, because the
 * positions are not known earlier. base_characters and add_characters prepare the sorted character
 * list, and AtlasFonts::find looks up a finished font.
 */
#include "zorva/ui/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include "zorva/base/parallel.h"

namespace zorva::ui::theme {
namespace {

constexpr int GLYPH_RING = 1;  // empty texels around each glyph

struct Library {
    FT_Library lib = nullptr;
    Library() { FT_Init_FreeType(&lib); }
    ~Library() { FT_Done_FreeType(lib); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// The face stays null when the data is empty or cannot be opened, and callers test for that.
// FreeType does not copy the bytes it is given, so the FontData has to outlive the face.
struct Face {
    FT_Face face = nullptr;
    Face(FT_Library lib, const FontData& data) {
        if (data.bytes.empty()) return;
        if (FT_New_Memory_Face(lib, data.bytes.data(), static_cast<FT_Long>(data.bytes.size()),
                               static_cast<FT_Long>(data.face_index), &face) != 0) {
            face = nullptr;
            return;
        }
        if (data.weight) set_weight(lib, *data.weight);
    }
    ~Face() {
        if (face) FT_Done_Face(face);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // A font without variation axes fails the first query and keeps the weight it was made with.
    void set_weight(FT_Library lib, float weight) {
        FT_MM_Var* mm = nullptr;
        if (FT_Get_MM_Var(face, &mm) != 0) return;
        // FreeType takes a coordinate for each axis in order, so the others are passed at their
        // defaults. Values are 16.16 fixed point: a weight of 600 becomes 600 * 65536 = 39321600.
        std::vector<FT_Fixed> coords(mm->num_axis);
        for (FT_UInt i = 0; i < mm->num_axis; ++i)
            coords[i] = mm->axis[i].tag == FT_MAKE_TAG('w', 'g', 'h', 't') ? static_cast<FT_Fixed>(weight * 65536.0f)
                                                                              : mm->axis[i].def;
        FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
        FT_Done_MM_Var(lib, mm);
    }
};

// One toolkit font's glyphs, rendered on a worker: where each glyph's pixels lie in `pixels`.
struct Glyph {
    char32_t c;
    int width, height;
    float advance, left, top;
    // An index rather than a pointer, because the pixel vector moves as it grows.
    std::size_t offset;
};
struct Rendered {
    bool opened = false;  // a font of the family opened
    float ascent = 0, descent = 0;
    std::vector<Glyph> glyphs;
    std::vector<unsigned char> pixels;
    std::vector<char32_t> missing;
};
struct Job {
    // Both pointers refer to entries of the definitions' family map, which must stay unchanged
    // while jobs exist.
    const std::string* family;
    const std::vector<std::string>* names;
    float size;
};

// A worker's own FreeType library and faces (FreeType objects are not shared between threads).
struct Worker {
    // Declared before the faces so that it is destroyed after them: FT_Done_FreeType also frees
    // the faces still open, and closing those again would be a double free.
    Library lib;
    std::map<std::string, std::unique_ptr<Face>, std::less<>> faces;

    // Opens a face on first use and keeps it for this worker's later jobs. A face that failed to
    // open is kept as null, so it is not tried again.
    FT_Face face(const FontDefinitions& definitions, const std::string& name) {
        auto it = faces.find(name);
        if (it == faces.end()) {
            const auto data = definitions.font_data.find(name);
            if (data == definitions.font_data.end()) return nullptr;
            it = faces.emplace(name, std::make_unique<Face>(lib.lib, data->second)).first;
        }
        return it->second->face;
    }
};

// The small right triangle of menu paths ("Photo \u25B8 Delete Photo") is in none of the carried
// fonts; Inter's triangular bullet looks the same.
char32_t stand_in(char32_t c) { return c == U'\u25B8' ? U'\u2023' : c; }

Rendered render(Worker& worker, const FontDefinitions& definitions, const Job& job, float pixels_per_point,
                std::span<const char32_t> chars) {
    Rendered out;
    // The order of the names is the order of preference: a glyph comes from the first face that
    // has it.
    std::vector<FT_Face> list;
    for (const std::string& n : *job.names)
        if (FT_Face f = worker.face(definitions, n)) list.push_back(f);
    if (list.empty()) return out;
    out.opened = true;
    // Sizes are in 1/64 pixel, and at 72 dpi a point equals a pixel. Size 13 at scale 2 gives 13 *
    // 2 * 64 = 1664, which is 26 pixels.
    const auto px26 = static_cast<FT_F26Dot6>(std::lround(job.size * pixels_per_point * 64));
    for (FT_Face f : list) FT_Set_Char_Size(f, 0, px26, 72, 72);
    // The first opened face sets the line's metrics, even for glyphs taken from the others.
    out.ascent = static_cast<float>(list.front()->size->metrics.ascender) / 64.0f;
    out.descent = static_cast<float>(list.front()->size->metrics.descender) / 64.0f;
    for (const char32_t c : chars) {
        // ImWchar has 16 bits by default, so a higher character would be cut to a wrong one. Such
        // characters are skipped without being listed as missing.
        if (c > 0xffff) continue;
        FT_Face face = nullptr;
        FT_UInt index = 0;
        for (const char32_t drawn : {c, stand_in(c)}) {
            for (FT_Face f : list) {
                if ((index = FT_Get_Char_Index(f, drawn)) != 0) {
                    face = f;
                    break;
                }
            }
            if (face) break;
        }
        if (!face) {
            out.missing.push_back(c);
            continue;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        Glyph glyph{c,
                    static_cast<int>(bm.width),
                    static_cast<int>(bm.rows),
                    static_cast<float>(g->advance.x) / 64.0f,
                    static_cast<float>(g->bitmap_left),
                    static_cast<float>(g->bitmap_top),
                    out.pixels.size()};
        out.pixels.resize(out.pixels.size() + static_cast<std::size_t>(glyph.width * glyph.height));
        // Rows are copied one by one because FreeType's pitch can be larger than the width, while
        // the stored rows are packed tight. A space has no rows but is still kept for its advance.
        for (int y = 0; y < glyph.height; ++y)
            std::memcpy(&out.pixels[glyph.offset + static_cast<std::size_t>(y * glyph.width)], bm.buffer + y * bm.pitch,
                        static_cast<std::size_t>(glyph.width));
        out.glyphs.push_back(glyph);
    }
    return out;
}

}  // namespace

// The size must equal the one given to build_atlas exactly, in points and not scaled pixels. Null
// is returned for a family none of whose fonts opened.
ImFont* AtlasFonts::find(std::string_view family, float size) const {
    const auto it = fonts.find(std::pair<std::string, float>(std::string(family), size));
    return it == fonts.end() ? nullptr : it->second;
}

std::vector<char32_t> base_characters() {
    std::vector<char32_t> c;
    for (char32_t ch = 0x20; ch < 0x7f; ++ch) c.push_back(ch);
    for (char32_t ch = 0xa0; ch < 0x180; ++ch) c.push_back(ch);  // Latin-1, Latin Extended-A
    for (char32_t ch = 0x400; ch < 0x460; ++ch) c.push_back(ch);  // Cyrillic
    // Unassigned code points such as 0x10c6 are left out; otherwise they would be reported as
    // missing.
    for (char32_t ch = 0x10a0; ch < 0x1100; ++ch)  // Georgian, its assigned characters
        if (ch < 0x10c6 || ch == 0x10c7 || ch == 0x10cd || ch >= 0x10d0) c.push_back(ch);
    for (char32_t ch : {U'…', U'★', U'☆', U'—', U'–', U'‘', U'’', U'“', U'”', U'•', U'×', U'→', U'←', U'↑', U'↓',
                        U'⌘', U'⇧', U'⌥', U'€', U'™'})
        c.push_back(ch);
    std::ranges::sort(c);
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
}

void add_characters(std::vector<char32_t>& into, std::string_view text) {
    std::vector<char32_t> found;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; a stray continuation byte counts as
        // length 1 and is dropped below. For the euro sign, E2 82 AC, the length is 3 and the lead
        // contributes 2; then 2 * 64 + 2 = 130 and 130 * 64 + 44 = 8364, which is U+20AC.
        const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        char32_t c = len == 1 ? b : b & (0x3f >> (len - 1));
        bool ok = i + static_cast<std::size_t>(len) <= text.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (n & 0xc0) == 0x80;
            c = (c << 6) | (n & 0x3f);
        }
        if (ok && (len > 1 || b < 0x80)) found.push_back(c);
        // A broken or cut-off sequence advances by one byte only, so a valid character right after
        // it is still found.
        i += ok ? static_cast<std::size_t>(len) : 1;
    }
    into.insert(into.end(), found.begin(), found.end());
    std::ranges::sort(into);
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

AtlasFonts build_atlas(ImFontAtlas& atlas, const FontDefinitions& definitions, std::span<const float> sizes,
                       float pixels_per_point, std::span<const char32_t> chars) {
    AtlasFonts out;
    // Clearing deletes the atlas's fonts, so pointers from an earlier build must no longer be
    // used. The default font added next means the atlas has a font even if no family opens.
    atlas.Clear();
    atlas.AddFontDefault();
    std::vector<Job> jobs;
    for (const auto& [family, names] : definitions.families)
        for (const float size : sizes) jobs.push_back({&family, &names, size});

    // Each family and size is rendered on the worker pool, each worker with FreeType objects of
    // its own; the toolkit's fonts are then made in a fixed order, so the atlas is the same
    // whatever ran where.
    std::vector<Rendered> rendered(jobs.size());
    // One slot per worker, filled by that worker on its first job. Each job writes only its own
    // element of the presized results, so no lock is needed.
    std::vector<std::unique_ptr<Worker>> workers(base::concurrency());
    base::par_for(jobs.size(), [&](std::size_t i) {
        std::unique_ptr<Worker>& worker = workers[base::worker_slot()];
        if (!worker) worker = std::make_unique<Worker>();
        rendered[i] = render(*worker, definitions, jobs[i], pixels_per_point, chars);
    });

    // Points into the rendered results, which must not be resized or freed before the pixels are
    // copied.
    struct Placed {
        int rect;
        const Rendered* from;
        const Glyph* glyph;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Rendered& r = rendered[i];
        if (!r.opened) continue;
        auto* font = IM_NEW(ImFont);
        // Glyphs are rendered in pixels but laid out in points: size 13 at scale 2 gives a font
        // size of 26 and a scale of 0.5.
        font->FontSize = jobs[i].size * pixels_per_point;
        font->Scale = 1.0f / pixels_per_point;  // drawn in points
        font->ContainerAtlas = &atlas;
        font->Ascent = r.ascent;
        font->Descent = r.descent;
        font->FallbackChar = U'?';
        atlas.Fonts.push_back(font);
        out.fonts.emplace(std::pair(*jobs[i].family, jobs[i].size), font);
        // The toolkit packs these rectangles edge to edge, and text lands between pixels, where
        // the sampler blends in the texels beside a glyph: each glyph gets an empty ring.
        for (const Glyph& g : r.glyphs) {
            // A 10 by 12 glyph reserves 12 by 14 texels, and moving the offset back by the ring
            // keeps the visible part in place. FreeType measures the top upwards from the
            // baseline, so subtracting it from the ascent gives the distance down from the line's
            // top.
            const int rect = atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(g.c), g.width + 2 * GLYPH_RING,
                                                          g.height + 2 * GLYPH_RING, g.advance,
                                                          {g.left - GLYPH_RING, r.ascent - g.top - GLYPH_RING});
            placed.push_back({rect, &r, &g});
        }
        out.glyphs += r.glyphs.size();
        out.missing.insert(out.missing.end(), r.missing.begin(), r.missing.end());
    }
    // Several jobs can miss the same character, so the joined list is sorted and each one kept
    // once.
    std::ranges::sort(out.missing);
    out.missing.erase(std::unique(out.missing.begin(), out.missing.end()), out.missing.end());
    atlas.Build();
    // The toolkit packed the rectangles; the pixels are ours.
    for (const Placed& p : placed) {
        // The ring is skipped on both axes. In a texture 512 wide, a rectangle at X 10, Y 20 gets
        // its first pixel at (20 + 1) * 512 + 10 + 1 = 10763.
        const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(p.rect);
        for (int y = 0; y < p.glyph->height; ++y)
            std::memcpy(atlas.TexPixelsAlpha8 + (r->Y + GLYPH_RING + y) * atlas.TexWidth + r->X + GLYPH_RING,
                        &p.from->pixels[p.glyph->offset + static_cast<std::size_t>(y * p.glyph->width)],
                        static_cast<std::size_t>(p.glyph->width));
    }
    return out;
}

}  // namespace zorva::ui::theme
