// Probing and decoding a file's primary image, its thumbnail and its metadata.
#include "zorva/heif/decode.h"

#include <algorithm>

#include "zorva/base/guard.h"
#include "zorva/heif/orient.h"
#include "zorva/heif/vui.h"
#include "zorva/heif/ycc.h"

namespace zorva::heif {

namespace {

// Runs the body through `base::guarded` and turns a failure reported there into an Error by its
// kind alone; the text that comes with it is dropped.
template <class Body>
auto guarded(Body&& body) -> decltype(body()) {
    return base::guarded(body, [](base::ErrorKind kind, std::string_view) { return Error::guard(kind); });
}

// Zero sides are refused first, so they never reach the product. A product that overflows 64 bits
// is set to UINT64_MAX, which puts it above every lower limit instead of letting it wrap to a
// small number.
std::expected<void, Error> check_size(std::uint64_t w, std::uint64_t h, std::uint64_t limit) {
    if (w == 0 || h == 0) return std::unexpected(zero_dimension());
    std::uint64_t pixels = 0;
    if (__builtin_mul_overflow(w, h, &pixels)) pixels = UINT64_MAX;
    if (pixels > limit) return std::unexpected(pixel_limit(pixels, limit));
    return {};
}

// Decodes each sequence fully instead of only matching bit patterns. For E2 82 AC the lead byte
// gives n = 2 and cp = 2, then cp becomes 0x82 and 0x20AC, which is above the three-byte minimum
// of 0x800.
bool valid_utf8(std::span<const std::uint8_t> s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = s[i];
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xe0) == 0xc0) {
            n = 1;
            cp = b & 0x1f;
        } else if ((b & 0xf0) == 0xe0) {
            n = 2;
            cp = b & 0x0f;
        } else if ((b & 0xf8) == 0xf0) {
            n = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The lead byte and its n followers must all be present: with n = 2 and two bytes left,
        // the sequence is cut short.
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Smallest code point for each number of following bytes. It rejects overlong forms: C0 80
        // decodes to 0, below the 0x80 that two bytes must reach. Surrogates and values above
        // 0x10ffff are rejected beside it.
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

// Takes the first source that exists: the item's own `nclx`, the one on the item that was actually
// coded, then the signal in the HEVC parameter sets, then the defaults of Cicp. Sources are never
// mixed field by field.
Cicp colour(const ItemProperties& item, const ItemProperties& coding) {
    const auto from = [](const Nclx& n) { return Cicp{n.primaries, n.transfer, n.matrix, n.full_range}; };
    if (item.nclx) return from(*item.nclx);
    if (coding.nclx) return from(*coding.nclx);
    if (coding.hvcc) {
        if (const auto s = vui::signal(coding.hvcc->nal_units)) return Cicp{s->primaries, s->transfer, s->matrix, s->full_range};
    }
    return Cicp{};
}

// Never fails: EXIF or XMP that is absent, unreadable or, for XMP, not valid UTF-8 is left unset,
// so damaged metadata doesn't cost the caller the image.
Metadata metadata(const Container& c) {
    Metadata m;
    if (auto exif = c.exif(c.primary()); exif && *exif) m.exif = std::move(**exif);
    if (const auto id = c.xmp_item(c.primary())) {
        if (const auto bytes = c.data(*id); bytes && valid_utf8(*bytes)) {
            // Trailing zero bytes are padding to the string and are cut; zeros further in stay.
            std::size_t n = bytes->size();
            while (n > 0 && (*bytes)[n - 1] == 0) --n;
            m.xmp = std::string(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    return m;
}

// Sizes declared in the file are checked before anything is decoded, then planes, colour, alpha
// and transforms follow in that order. Both `decode` and `decode_thumbnail` end here, the latter
// without alpha.
std::expected<Decoded, Error> decode_item(const Container& c, std::uint32_t item, std::uint64_t limit,
                                          bool apply_transforms, bool with_alpha) {
    const auto props = c.properties(item);
    if (!props) return std::unexpected(err(props.error()));
    const auto coded_size = c.coded_size(item, *props);
    if (!coded_size) return std::unexpected(err(coded_size.error()));
    if (auto ok = check_size(coded_size->first, coded_size->second, limit); !ok) return std::unexpected(ok.error());
    // The limit applies a second time to the size after the transforms, because a clean aperture
    // sets its size from its own numbers.
    const auto shown = size_after(coded_size->first, coded_size->second, props->transforms);
    if (!shown) return std::unexpected(err(shown.error()));
    if (auto ok = check_size(shown->first, shown->second, limit); !ok) return std::unexpected(ok.error());

    auto coded = Coded::decode(c, item, *props, limit);
    if (!coded) return std::unexpected(std::move(coded.error()));
    // Copied out now, because `planes()` on the next line consumes `coded`, while the colour and
    // the ICC fallback still need these properties.
    const ItemProperties coding = coded->coding;
    const auto planes = std::move(*coded).planes();
    if (!planes) return std::unexpected(planes.error());
    const Cicp cicp = colour(*props, coding);

    std::optional<std::uint32_t> alpha_id;
    if (with_alpha) {
        const auto a = c.alpha_item(item);
        if (!a) return std::unexpected(err(a.error()));
        alpha_id = *a;
    }

    // From here on the size of the decoded planes counts, not the declared one.
    const std::uint32_t W = planes->width(), H = planes->height();
    bool interpolate = false;
    if (apply_transforms) {
        // An odd crop matters to the chroma conversion, so it must be known before `to_rgb16`
        // runs, although the crop itself comes last. Without transforms there is no crop and the
        // flag stays false.
        const auto odd = orient::odd_crop(W, H, props->transforms);
        if (!odd) return std::unexpected(odd.error());
        interpolate = *odd;
    }
    // The alpha flag passed here must agree with the 4 or 3 channels given to the Buffer below.
    auto rgb = ycc::to_rgb16(*planes, cicp.matrix, cicp.full_range, alpha_id.has_value(), interpolate);
    if (!rgb) return std::unexpected(Error::malformed("the decoded pictures don't cover the image"));

    if (alpha_id) {
        const auto aprops = c.properties(*alpha_id);
        if (!aprops) return std::unexpected(err(aprops.error()));
        auto acoded = Coded::decode(c, *alpha_id, *aprops, limit);
        if (!acoded) return std::unexpected(std::move(acoded.error()));
        const auto aplanes = std::move(*acoded).planes();
        if (!aplanes) return std::unexpected(aplanes.error());
        // Alpha is written sample for sample into the existing pixels, so its planes must match
        // the image exactly; it is never scaled.
        if (aplanes->width() != W || aplanes->height() != H) return std::unexpected(Error::unsupported(ALPHA_SIZE_REASON));
        if (!ycc::put_alpha(*aplanes, *rgb)) return std::unexpected(Error::malformed("the alpha image is incomplete"));
    }

    orient::Buffer buf{std::move(*rgb), W, H, alpha_id ? 4u : 3u};
    if (apply_transforms) {
        // Runs after alpha is in place, so colour and alpha are cropped and turned together.
        auto turned = orient::apply(std::move(buf), props->transforms);
        if (!turned) return std::unexpected(turned.error());
        buf = std::move(*turned);
    }
    // Buffer sizes are wider than the 32-bit fields of Decoded, so they are tested before the
    // casts below.
    if (buf.width > UINT32_MAX) return std::unexpected(Error::too_large("image too wide"));
    if (buf.height > UINT32_MAX) return std::unexpected(Error::too_large("image too tall"));

    Decoded d;
    d.pixels = std::move(buf.samples);
    // The shown item's profile wins over the one on the coded item.
    const auto icc = props->icc ? props->icc : coding.icc;
    if (icc) d.icc = std::vector<std::uint8_t>(icc->begin(), icc->end());
    d.cicp = cicp;
    d.width = static_cast<std::uint32_t>(buf.width);
    d.height = static_cast<std::uint32_t>(buf.height);
    d.has_alpha = alpha_id.has_value();
    d.bit_depth = planes->bit_depth();
    return d;
}

// Has no guard of its own, since `probe` and `decode` each call it inside theirs.
std::expected<ProbeSizes, Error> probe_unguarded(std::span<const std::uint8_t> file) {
    const auto sizes = probe_sizes(file);
    if (!sizes) {
        // Must come before the general conversion, which would report the missing `meta` as a
        // malformed file instead of an unsupported sequence.
        if (sizes.error().reason() == FacilityError::Kind::BoxMissing && sizes.error().detail() == "meta")
            return std::unexpected(Error::unsupported(SEQUENCE_REASON));
        return std::unexpected(err(sizes.error()));
    }
    const auto c = Container::open(file);
    if (!c) return std::unexpected(err(c.error()));
    const auto grid = c->grid(c->primary());
    if (!grid) return std::unexpected(err(grid.error()));
    // The sizes alone don't prove that the pixels are there. The bytes of the primary, or of each
    // tile of a grid, are fetched too, so a truncated file fails without decoding anything.
    std::vector<std::uint32_t> items{c->primary()};
    if (*grid) {
        if ((*grid)->tiles.empty()) return *sizes;
        items = (*grid)->tiles;
    }
    for (const std::uint32_t id : items) {
        if (const auto data = c->data(id); !data) return std::unexpected(err(data.error()));
    }
    return *sizes;
}

std::expected<ProbeSizes, Error> probe(std::span<const std::uint8_t> file) {
    return guarded([&] { return probe_unguarded(file); });
}

std::expected<Decoded, Error> decode(std::span<const std::uint8_t> file, const Options& options) {
    return guarded([&]() -> std::expected<Decoded, Error> {
        // Probing first means that a file `probe` refuses fails here with the same error. The
        // pixel limit comes later, in `decode_item`.
        if (auto p = probe_unguarded(file); !p) return std::unexpected(std::move(p.error()));
        const auto c = Container::open(file);
        if (!c) return std::unexpected(err(c.error()));
        auto d = decode_item(*c, c->primary(), options.max_pixels, options.apply_transforms, true);
        if (!d) return d;
        auto m = metadata(*c);
        d->exif = std::move(m.exif);
        d->xmp = std::move(m.xmp);
        return d;
    });
}

namespace {

// The primary's own profile, else its first tile's.
std::optional<std::vector<std::uint8_t>> primary_icc(const Container& c) {
    // A profile is optional, so every failure on the way simply gives none.
    const auto props = c.properties(c.primary());
    if (!props) return std::nullopt;
    if (props->icc) return std::vector<std::uint8_t>(props->icc->begin(), props->icc->end());
    const auto grid = c.grid(c.primary());
    if (!grid || !*grid || (*grid)->tiles.empty()) return std::nullopt;
    const auto tile = c.properties((*grid)->tiles.front());
    if (!tile || !tile->icc) return std::nullopt;
    return std::vector<std::uint8_t>(tile->icc->begin(), tile->icc->end());
}

}  // namespace

// Picks the smallest thumbnail whose longer side reaches `min_side`: for 200 and sides of 160, 320
// and 512 it takes 320. If none is big enough the result is an empty optional, not an error.
std::expected<std::optional<Decoded>, Error> decode_thumbnail(std::span<const std::uint8_t> file,
                                                              std::uint32_t min_side, const Options& options) {
    return guarded([&]() -> std::expected<std::optional<Decoded>, Error> {
        const auto c = Container::open(file);
        if (!c) return std::unexpected(err(c.error()));
        std::optional<std::uint32_t> best;
        std::uint32_t best_side = 0;
        for (const ItemReference& ref : c->references()) {
            // The reference runs from the thumbnail to the image it shows, so the primary is
            // sought among the targets.
            if (ref.type != fourcc("thmb") || std::find(ref.to.begin(), ref.to.end(), c->primary()) == ref.to.end())
                continue;
            const auto props = c->properties(ref.from);
            // A thumbnail whose properties or size can't be read is passed over, leaving the
            // others in the running.
            if (!props) continue;
            const auto size = c->coded_size(ref.from, *props);
            if (!size) continue;
            const std::uint32_t side = std::max(size->first, size->second);
            // The strict comparison keeps the first of several thumbnails of equal size.
            if (side >= min_side && (!best || side < best_side)) {
                best = ref.from;
                best_side = side;
            }
        }
        if (!best) return std::optional<Decoded>{};
        auto d = decode_item(*c, *best, options.max_pixels, options.apply_transforms, false);
        if (!d) return std::unexpected(std::move(d.error()));
        // The colour profile falls back to the primary's, and EXIF and XMP are taken from the
        // primary, as they describe that image.
        if (!d->icc) d->icc = primary_icc(*c);
        auto m = metadata(*c);
        d->exif = std::move(m.exif);
        d->xmp = std::move(m.xmp);
        return std::optional<Decoded>{std::move(*d)};
    });
}

}  // namespace zorva::heif
