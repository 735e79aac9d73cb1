/*
 * Reads HEVC sequence parameter sets bit by bit to find the coded picture sizes and the colour
 * signal. coded_sizes and signal pick out the SPS units, strip the header and escape bytes through
 * sps_payload, and walk the result with a Bits cursor. Fields have no fixed positions, so every
 * field before the wanted one must be read or skipped at its exact length, even when its value is
 * dropped. Running out of bits, or meeting a value outside the accepted range, ends the parse with
 * an empty result.
 */
#include "zorva/heif/vui.h"

namespace zorva::heif::vui {

std::optional<bool> Bits::flag() noexcept {
    if (pos_ >= 8 * static_cast<std::uint64_t>(bytes_.size())) return std::nullopt;
    // Bits are taken from the top of each byte: position 10 is byte 1, shifted right by 5.
    const bool v = (bytes_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return v;
}

// Reading 0 bits gives 0, which ue needs for its shortest code. After a failure, the bits already
// read stay consumed.
std::optional<std::uint32_t> Bits::bits(unsigned n) noexcept {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
        const auto f = flag();
        if (!f) return std::nullopt;
        v = (v << 1) | (*f ? 1u : 0u);
    }
    return v;
}

// Exp-Golomb code: a run of zeros, a one, then as many further bits as there were zeros. For 00101
// there are 2 zeros and the rest is 1, so the value is 3 + 1 = 4.
std::optional<std::uint32_t> Bits::ue() noexcept {
    unsigned zeros = 0;
    for (;;) {
        const auto f = flag();
        if (!f) return std::nullopt;
        if (*f) break;
        // Keeps the bits that follow within the 32-bit result of bits().
        if (++zeros > 31) return std::nullopt;
    }
    const auto rest = bits(zeros);
    if (!rest) return std::nullopt;
    const std::uint64_t v = ((std::uint64_t{1} << zeros) - 1) + *rest;
    if (v > 0xffffffffu) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

bool Bits::skip(std::uint64_t n) noexcept {
    const std::uint64_t end = 8 * static_cast<std::uint64_t>(bytes_.size());
    // Comparing with the space left, not pos_ + n with end, avoids overflow for a huge n. A
    // refused skip does not move the cursor.
    if (n > end - pos_) return false;
    pos_ += n;
    return true;
}

std::vector<std::uint8_t> unescape(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    unsigned zeros = 0;
    for (const std::uint8_t b : bytes) {
        // Drops the emulation prevention byte, so 00 00 03 01 becomes 00 00 01. The count restarts
        // there because the dropped byte ends the run of zeros: in 00 00 03 00 00 03, both 03
        // bytes go.
        if (b == 3 && zeros >= 2) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

namespace {

// Fails the enclosing function returning an optional / bool when a read fails.
#define TRY_BITS(var, expr)    \
    auto var = (expr);         \
    if (!var) return {}

// The presence flags of all sub-layers come before any sub-layer data, so they are stored first
// and used in a second loop. m must not exceed 8, the size of the arrays; sps_size lets through at
// most 6.
bool skip_profile_tier_level(Bits& b, std::uint32_t m) noexcept {
    if (!b.skip(88 + 8)) return false;
    if (m == 0) return true;
    bool profile[8] = {};
    bool level[8] = {};
    for (std::uint32_t i = 0; i < m; ++i) {
        TRY_BITS(p, b.flag());
        TRY_BITS(l, b.flag());
        profile[i] = *p;
        level[i] = *l;
    }
    // Flags and padding together take 16 bits: for m = 2, 4 flag bits and 12 of padding.
    if (!b.skip(2 * (8 - m))) return false;
    for (std::uint32_t i = 0; i < m; ++i) {
        if (profile[i] && !b.skip(88)) return false;
        if (level[i] && !b.skip(8)) return false;
    }
    return true;
}

}  // namespace

// Leaves the cursor right after the height, where read_signal goes on. The size is the coded one,
// before any conformance window is cut off.
std::optional<SpsSize> sps_size(Bits& b) noexcept {
    if (!b.skip(4)) return std::nullopt;
    TRY_BITS(m, b.bits(3));
    if (*m == 7) return std::nullopt;
    if (!b.skip(1)) return std::nullopt;
    if (!skip_profile_tier_level(b, *m)) return std::nullopt;
    TRY_BITS(id, b.ue());
    TRY_BITS(chroma, b.ue());
    // Only chroma format 3 carries the separate colour plane flag.
    if (*chroma == 3 && !b.skip(1)) return std::nullopt;
    TRY_BITS(w, b.ue());
    TRY_BITS(h, b.ue());
    return SpsSize{*w, *h, *m};
}

// Returns how many pictures the set holds, which the next set may need to know its own length.
// earlier must therefore hold the counts of the sets before index, in order.
std::optional<std::uint32_t> st_ref_pic_set(Bits& b, std::size_t index, std::span<const std::uint32_t> earlier) noexcept {
    bool predict = false;
    if (index > 0) {
        TRY_BITS(f, b.flag());
        predict = *f;
    }
    if (predict) {
        if (!b.skip(1)) return std::nullopt;
        TRY_BITS(abs_delta, b.ue());
        if (index - 1 >= earlier.size()) return std::nullopt;
        const std::uint32_t ref = earlier[index - 1];
        std::uint32_t count = 0;
        // A predicted set has one entry more than the set it refers to, hence the inclusive bound.
        // The second flag is present only when the first is 0.
        for (std::uint64_t j = 0; j <= ref; ++j) {
            TRY_BITS(used, b.flag());
            bool use_delta = false;
            if (!*used) {
                TRY_BITS(u, b.flag());
                use_delta = *u;
            }
            if (*used || use_delta) ++count;
        }
        return count;
    }
    TRY_BITS(neg, b.ue());
    TRY_BITS(pos, b.ue());
    const std::uint64_t sum = std::uint64_t{*neg} + *pos;
    if (sum > 32) return std::nullopt;
    for (std::uint64_t i = 0; i < sum; ++i) {
        TRY_BITS(delta, b.ue());
        if (!b.skip(1)) return std::nullopt;
    }
    return static_cast<std::uint32_t>(sum);
}

bool scaling_list_data(Bits& b) noexcept {
    for (unsigned size_id = 0; size_id < 4; ++size_id) {
        // The largest size has matrices 0 and 3 only, so the step is 3 there.
        for (unsigned matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1) {
            TRY_BITS(pred_mode, b.flag());
            if (!*pred_mode) {
                TRY_BITS(delta, b.ue());
                continue;
            }
            if (size_id > 1) {
                TRY_BITS(dc, b.ue());
            }
            // Gives 16 coefficients for size 0 and 64 for the other three.
            const unsigned coefs = std::min(64u, 1u << (4 + 2 * size_id));
            for (unsigned i = 0; i < coefs; ++i) {
                TRY_BITS(c, b.ue());
            }
        }
    }
    return true;
}

namespace {

std::optional<std::vector<std::uint8_t>> sps_payload(std::span<const std::uint8_t> unit) {
    if (unit.size() < 2) return std::nullopt;
    return unescape(unit.subspan(2));
}

// Returns nullopt when the set cannot be parsed, but a default VuiSignal when it parses and
// carries no colour signal.
std::optional<VuiSignal> read_signal(Bits& b) noexcept {
    const VuiSignal unspecified{};
    TRY_BITS(size, sps_size(b));
    const std::uint32_t m = size->max_sub_layers_minus1;
    TRY_BITS(window, b.flag());
    if (*window) {
        for (int i = 0; i < 4; ++i) {
            TRY_BITS(off, b.ue());
        }
    }
    TRY_BITS(depth_luma, b.ue());
    TRY_BITS(depth_chroma, b.ue());
    TRY_BITS(log2_poc, b.ue());
    // The field stores the bit count minus 4, so 12 stands for the largest count, 16. The
    // long-term entries below depend on it for their length.
    if (*log2_poc > 12) return std::nullopt;
    TRY_BITS(ordering, b.flag());
    // With the flag clear, one group of three values is sent, for the top sub-layer; otherwise
    // there are m + 1 groups.
    for (std::uint32_t i = *ordering ? 0 : m; i <= m; ++i) {
        for (int k = 0; k < 3; ++k) {
            TRY_BITS(v, b.ue());
        }
    }
    for (int k = 0; k < 6; ++k) {
        TRY_BITS(v, b.ue());
    }
    TRY_BITS(scaling, b.flag());
    if (*scaling) {
        TRY_BITS(present, b.flag());
        if (*present && !scaling_list_data(b)) return std::nullopt;
    }
    if (!b.skip(2)) return std::nullopt;
    TRY_BITS(pcm, b.flag());
    if (*pcm) {
        if (!b.skip(8)) return std::nullopt;
        TRY_BITS(a, b.ue());
        TRY_BITS(c, b.ue());
        if (!b.skip(1)) return std::nullopt;
    }
    TRY_BITS(sets, b.ue());
    if (*sets > 64) return std::nullopt;
    std::vector<std::uint32_t> counts;
    counts.reserve(*sets);
    for (std::uint32_t i = 0; i < *sets; ++i) {
        TRY_BITS(n, st_ref_pic_set(b, i, counts));
        counts.push_back(*n);
    }
    TRY_BITS(long_term, b.flag());
    if (*long_term) {
        TRY_BITS(n, b.ue());
        if (*n > 32) return std::nullopt;
        for (std::uint32_t i = 0; i < *n; ++i) {
            // One picture order value and a flag: with log2_poc = 4, that is 9 bits.
            if (!b.skip(std::uint64_t{*log2_poc} + 4 + 1)) return std::nullopt;
        }
    }
    if (!b.skip(2)) return std::nullopt;
    TRY_BITS(vui, b.flag());
    if (!*vui) return unspecified;
    TRY_BITS(aspect, b.flag());
    if (*aspect) {
        TRY_BITS(idc, b.u());
        // Aspect code 255 means that an explicit width and height of 16 bits each follow.
        if (*idc == 255 && !b.skip(32)) return std::nullopt;
    }
    TRY_BITS(overscan, b.flag());
    if (*overscan && !b.skip(1)) return std::nullopt;
    TRY_BITS(signal_type, b.flag());
    if (!*signal_type) return unspecified;
    if (!b.skip(3)) return std::nullopt;
    TRY_BITS(full, b.flag());
    TRY_BITS(described, b.flag());
    // Code 2 means unspecified and stays in all three fields unless a colour description follows.
    VuiSignal s{*full, 2, 2, 2};
    if (*described) {
        TRY_BITS(p, b.u());
        TRY_BITS(t, b.u());
        TRY_BITS(mc, b.u());
        s.primaries = *p;
        s.transfer = *t;
        s.matrix = *mc;
    }
    return s;
}

#undef TRY_BITS

}  // namespace

// Lists one size for each SPS in unit order. No SPS gives an empty list, while one unreadable SPS
// fails the whole call.
std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> coded_sizes(NalUnits units) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const auto unit : units) {
        if (unit.empty() || nal_type(unit) != NAL_SPS) continue;
        const auto payload = sps_payload(unit);
        if (!payload) return std::nullopt;
        Bits b(*payload);
        const auto s = sps_size(b);
        if (!s) return std::nullopt;
        sizes.emplace_back(s->width, s->height);
    }
    return sizes;
}

std::optional<VuiSignal> signal(NalUnits units) {
    for (const auto unit : units) {
        if (unit.empty() || nal_type(unit) != NAL_SPS) continue;
        const auto payload = sps_payload(unit);
        if (!payload) return std::nullopt;
        Bits b(*payload);
        // The first SPS decides; later ones are not tried, even if it cannot be read.
        return read_signal(b);
    }
    return std::nullopt;
}

}  // namespace zorva::heif::vui
