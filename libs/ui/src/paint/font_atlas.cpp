#include "zorva/ui/paint/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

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

    void set_weight(FT_Library lib, float weight) {
        FT_MM_Var* mm = nullptr;
        if (FT_Get_MM_Var(face, &mm) != 0) return;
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
    const std::string* family;
    const std::vector<std::string>* names;
    float size;
};

// A worker's own FreeType library and faces (FreeType objects are not shared between threads).
struct Worker {
    Library lib;
    std::map<std::string, std::unique_ptr<Face>, std::less<>> faces;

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
    std::vector<FT_Face> list;
    for (const std::string& n : *job.names)
        if (FT_Face f = worker.face(definitions, n)) list.push_back(f);
    if (list.empty()) return out;
    out.opened = true;
    const auto px26 = static_cast<FT_F26Dot6>(std::lround(job.size * pixels_per_point * 64));
    for (FT_Face f : list) FT_Set_Char_Size(f, 0, px26, 72, 72);
    out.ascent = static_cast<float>(list.front()->size->metrics.ascender) / 64.0f;
    out.descent = static_cast<float>(list.front()->size->metrics.descender) / 64.0f;
    for (const char32_t c : chars) {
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
        for (int y = 0; y < glyph.height; ++y)
            std::memcpy(&out.pixels[glyph.offset + static_cast<std::size_t>(y * glyph.width)], bm.buffer + y * bm.pitch,
                        static_cast<std::size_t>(glyph.width));
        out.glyphs.push_back(glyph);
    }
    return out;
}

// A shape's coverage on a square of `texels` (its empty ring included), row by row from the top.
std::vector<unsigned char> rasterise(FT_Library lib, const ShapeToBake& shape, float pixels_per_point, int texels) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(texels * texels), 0);
    const auto n = static_cast<FT_Int>(shape.outline.size());
    FT_Outline outline{};
    if (n < 3 || shape.grid <= 0 || FT_Outline_New(lib, static_cast<FT_UInt>(n), 1, &outline) != 0) return pixels;
    const float scale = shape.side * pixels_per_point / shape.grid * 64;
    for (FT_Int i = 0; i < n; ++i) {
        const kit::Pos2 p = shape.outline[static_cast<std::size_t>(i)];
        // FreeType's y goes up from the bitmap's bottom row.
        outline.points[i] = {std::lround(kit::BAKED_RING * 64 + p.x * scale),
                             std::lround((texels - kit::BAKED_RING) * 64 - p.y * scale)};
        outline.tags[i] = FT_CURVE_TAG_ON;
    }
    outline.contours[0] = static_cast<short>(n - 1);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(texels);
    bitmap.width = static_cast<unsigned>(texels);
    bitmap.pitch = texels;
    bitmap.buffer = pixels.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(lib, &outline, &bitmap) != 0) std::ranges::fill(pixels, 0);
    FT_Outline_Done(lib, &outline);
    return pixels;
}

// A shape's square of texels, its ring included.
struct BakedPixels {
    const ShapeToBake* shape;
    int texels;
    std::vector<unsigned char> pixels;
};

constexpr int MAX_ATLAS_HEIGHT = 16384;

// Doubles the atlas's height with empty rows: every texture coordinate halves, exactly (a power
// of two), so each glyph is drawn from the same texels as before.
void double_height(ImFontAtlas& atlas) {
    const std::size_t size = static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight);
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(2 * size));
    std::memcpy(pixels, atlas.TexPixelsAlpha8, size);
    std::memset(pixels + size, 0, size);
    IM_FREE(atlas.TexPixelsAlpha8);
    atlas.TexPixelsAlpha8 = pixels;
    if (atlas.TexPixelsRGBA32) IM_FREE(atlas.TexPixelsRGBA32);
    atlas.TexPixelsRGBA32 = nullptr;  // made again from the alpha when asked for
    atlas.TexHeight *= 2;
    atlas.TexUvScale.y *= 0.5f;
    atlas.TexUvWhitePixel.y *= 0.5f;
    for (ImVec4& line : atlas.TexUvLines) {
        line.y *= 0.5f;
        line.w *= 0.5f;
    }
    for (ImFont* font : atlas.Fonts)
        for (ImFontGlyph& g : font->Glyphs) {
            g.V0 *= 0.5f;
            g.V1 *= 0.5f;
        }
}

// Top-left corners for `baked`, in rows from the first free row below everything packed (one
// empty texel between, as the toolkit packs); fewer when they do not fit.
std::vector<std::pair<int, int>> spots_below_packed(const ImFontAtlas& atlas, std::span<const BakedPixels> baked) {
    int used = 0;
    for (const ImFontAtlasCustomRect& r : atlas.CustomRects)
        if (r.IsPacked()) used = std::max(used, r.Y + r.Height);
    for (const ImFont* font : atlas.Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            used = std::max(used, static_cast<int>(std::ceil(g.V1 * static_cast<float>(atlas.TexHeight))));
    std::vector<std::pair<int, int>> spots;
    int x = 0, y = used + 1, row = 0;
    for (const BakedPixels& b : baked) {
        if (x + b.texels > atlas.TexWidth) {
            x = 0;
            y += row + 1;
            row = 0;
        }
        if (b.texels > atlas.TexWidth || y + b.texels > atlas.TexHeight) break;
        spots.emplace_back(x, y);
        x += b.texels + 1;
        row = std::max(row, b.texels);
    }
    return spots;
}

}  // namespace

class KeptGlyphs {
public:
    // What a job's rendering reads: its fonts' data in the family's order, its size, the
    // density and the characters.
    struct Key {
        std::vector<FontData> fonts;  // holds a shared font's bytes, so their address is not reused
        float size = 0;
        float pixels_per_point = 0;
        std::vector<char32_t> chars;

        bool operator==(const Key& o) const {
            return size == o.size && pixels_per_point == o.pixels_per_point && chars == o.chars &&
                   std::ranges::equal(fonts, o.fonts, [](const FontData& a, const FontData& b) {
                       return a.bytes.data() == b.bytes.data() && a.bytes.size() == b.bytes.size() &&
                              a.face_index == b.face_index && a.weight == b.weight;
                   });
        }
    };

    // The rendering is the atlas builder's own type, which it alone reads back.
    std::shared_ptr<const void> find(const Key& key) {
        const std::lock_guard lock(mutex_);
        const auto it = std::ranges::find(entries_, key, &Entry::key);
        return it == entries_.end() ? nullptr : it->rendered;
    }
    void keep(Key key, std::shared_ptr<const void> rendered) {
        const std::lock_guard lock(mutex_);
        if (std::ranges::find(entries_, key, &Entry::key) != entries_.end()) return;
        if (entries_.size() == CAPACITY) entries_.erase(entries_.begin());
        entries_.push_back({std::move(key), std::move(rendered)});
    }

private:
    // A few builds (a build renders each family at each size).
    static constexpr std::size_t CAPACITY = 64;
    struct Entry {
        Key key;
        std::shared_ptr<const void> rendered;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

std::shared_ptr<KeptGlyphs> make_kept_glyphs() { return std::make_shared<KeptGlyphs>(); }

namespace {

KeptGlyphs::Key key_of(const FontDefinitions& definitions, const Job& job, float pixels_per_point,
                       std::span<const char32_t> chars) {
    KeptGlyphs::Key key{{}, job.size, pixels_per_point, {chars.begin(), chars.end()}};
    for (const std::string& n : *job.names)
        if (const auto it = definitions.font_data.find(n); it != definitions.font_data.end()) key.fonts.push_back(it->second);
    return key;
}

}  // namespace

ImFont* AtlasFonts::find(std::string_view family, float size) const {
    const auto it = fonts.find(std::pair<std::string, float>(std::string(family), size));
    return it == fonts.end() ? nullptr : it->second;
}

std::vector<char32_t> base_characters() {
    std::vector<char32_t> c;
    for (char32_t ch = 0x20; ch < 0x7f; ++ch) c.push_back(ch);
    for (char32_t ch = 0xa0; ch < 0x180; ++ch) c.push_back(ch);  // Latin-1, Latin Extended-A
    for (char32_t ch = 0x400; ch < 0x460; ++ch) c.push_back(ch);  // Cyrillic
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
        const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        char32_t c = len == 1 ? b : b & (0x3f >> (len - 1));
        bool ok = i + static_cast<std::size_t>(len) <= text.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (n & 0xc0) == 0x80;
            c = (c << 6) | (n & 0x3f);
        }
        if (ok && (len > 1 || b < 0x80)) found.push_back(c);
        i += ok ? static_cast<std::size_t>(len) : 1;
    }
    into.insert(into.end(), found.begin(), found.end());
    std::ranges::sort(into);
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

AtlasFonts build_atlas(ImFontAtlas& atlas, const FontDefinitions& definitions, std::span<const float> sizes,
                       float pixels_per_point, std::span<const char32_t> chars, std::span<const ShapeToBake> shapes,
                       KeptGlyphs* kept) {
    AtlasFonts out;
    atlas.Clear();
    atlas.AddFontDefault();
    std::vector<Job> jobs;
    for (const auto& [family, names] : definitions.families)
        for (const float size : sizes) jobs.push_back({&family, &names, size});

    // Each family and size is rendered on the worker pool, each worker with FreeType objects of
    // its own; the toolkit's fonts are then made in a fixed order, so the atlas is the same
    // whatever ran where.
    std::vector<KeptGlyphs::Key> keys;
    std::vector<std::shared_ptr<const Rendered>> rendered(jobs.size());
    std::vector<std::size_t> to_render;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (kept) {
            keys.push_back(key_of(definitions, jobs[i], pixels_per_point, chars));
            rendered[i] = std::static_pointer_cast<const Rendered>(kept->find(keys.back()));
        }
        if (!rendered[i]) to_render.push_back(i);
    }
    std::vector<std::unique_ptr<Worker>> workers(base::concurrency());
    base::par_for(to_render.size(), [&](std::size_t k) {
        const std::size_t i = to_render[k];
        std::unique_ptr<Worker>& worker = workers[base::worker_slot()];
        if (!worker) worker = std::make_unique<Worker>();
        rendered[i] = std::make_shared<const Rendered>(render(*worker, definitions, jobs[i], pixels_per_point, chars));
    });
    if (kept)
        for (const std::size_t i : to_render) kept->keep(std::move(keys[i]), rendered[i]);

    struct Placed {
        int rect;
        const Rendered* from;
        const Glyph* glyph;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Rendered& r = *rendered[i];
        if (!r.opened) continue;
        auto* font = IM_NEW(ImFont);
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
            const int rect = atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(g.c), g.width + 2 * GLYPH_RING,
                                                          g.height + 2 * GLYPH_RING, g.advance,
                                                          {g.left - GLYPH_RING, r.ascent - g.top - GLYPH_RING});
            placed.push_back({rect, &r, &g});
        }
        out.glyphs += r.glyphs.size();
        out.missing.insert(out.missing.end(), r.missing.begin(), r.missing.end());
    }
    std::ranges::sort(out.missing);
    out.missing.erase(std::unique(out.missing.begin(), out.missing.end()), out.missing.end());
    std::vector<BakedPixels> baked;
    {
        const Library lib;
        for (const ShapeToBake& shape : shapes) {
            const int texels = static_cast<int>(std::ceil(shape.side * pixels_per_point - 0.01f)) + 2 * kit::BAKED_RING;
            if (shape.side <= 0 || texels > 512) continue;
            baked.push_back({&shape, texels, rasterise(lib.lib, shape, pixels_per_point, texels)});
        }
    }
    atlas.Build();
    // The shapes go below what the toolkit packed, where the height's rounding up to a power of
    // two leaves rows free, or the height doubles: the glyphs keep their texels, and text looks
    // the same to the bit with shapes or without.
    std::vector<std::pair<int, int>> spots = spots_below_packed(atlas, baked);
    while (spots.size() != baked.size() && atlas.TexHeight < MAX_ATLAS_HEIGHT) {
        double_height(atlas);
        spots = spots_below_packed(atlas, baked);
    }
    baked.resize(spots.size());
    // The toolkit packed the rectangles; the pixels are ours.
    for (const Placed& p : placed) {
        const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(p.rect);
        for (int y = 0; y < p.glyph->height; ++y)
            std::memcpy(atlas.TexPixelsAlpha8 + (r->Y + GLYPH_RING + y) * atlas.TexWidth + r->X + GLYPH_RING,
                        &p.from->pixels[p.glyph->offset + static_cast<std::size_t>(y * p.glyph->width)],
                        static_cast<std::size_t>(p.glyph->width));
    }
    for (std::size_t i = 0; i < baked.size(); ++i) {
        const BakedPixels& b = baked[i];
        const auto [x, y] = spots[i];
        for (int row = 0; row < b.texels; ++row)
            std::memcpy(atlas.TexPixelsAlpha8 + (y + row) * atlas.TexWidth + x,
                        &b.pixels[static_cast<std::size_t>(row * b.texels)], static_cast<std::size_t>(b.texels));
        const ImVec2 scale = atlas.TexUvScale;
        const kit::Rect uv{{static_cast<float>(x) * scale.x, static_cast<float>(y) * scale.y},
                           {static_cast<float>(x + b.texels) * scale.x, static_cast<float>(y + b.texels) * scale.y}};
        out.shapes[std::pair(b.shape->name, b.shape->side)] = {uv, b.texels, pixels_per_point};
    }
    return out;
}

}  // namespace zorva::ui::theme
