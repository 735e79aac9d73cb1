// Profiles for tests: re-laying a written profile with one tag changed, and profiles
// built with lcms2 (a grey profile, a CMYK printer profile).
#pragma once

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zorva::codecs::test {

// Reads four bytes, high byte first. The caller must make sure that at + 4 lies within the buffer.
// The bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
inline std::uint32_t be32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// One entry of a profile's tag table. The offset counts from the start of the profile, not from
// the end of the table.
struct TagEntry {
    std::string sig;
    std::uint32_t offset, size;
};

// Reads the tag count that follows the 128-byte header, then the 12-byte entries from byte 132 on:
// signature, offset, size. Entry 2, for example, starts at byte 156. The profile must be well
// formed, as the count and the positions are taken as they stand.
inline std::vector<TagEntry> tag_table(const std::vector<std::uint8_t>& p) {
    std::vector<TagEntry> out;
    const std::uint32_t n = be32_at(p, 128);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t e = 132 + 12 * i;
        out.push_back({std::string(p.begin() + e, p.begin() + e + 4), be32_at(p, e + 4), be32_at(p, e + 8)});
    }
    return out;
}

// Returns a copy of the first tag with this signature. A missing tag gives empty data, the same as
// a tag of size zero.
inline std::vector<std::uint8_t> tag_data(const std::vector<std::uint8_t>& p, const std::string& sig) {
    for (const auto& t : tag_table(p)) {
        if (t.sig == sig) return std::vector<std::uint8_t>(p.begin() + t.offset, p.begin() + t.offset + t.size);
    }
    return {};
}

// The profile with its tags replaced (empty data removes the tag; an unknown signature is
// added), laid out again on 4-byte boundaries.
inline std::vector<std::uint8_t> with_tags(const std::vector<std::uint8_t>& p,
                                           const std::map<std::string, std::vector<std::uint8_t>>& changes) {
    // Collects the tags in their original order, with replaced ones staying in place and new ones
    // going to the end in the map's sorted order. Tags that shared one data block in the source
    // each get their own copy.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tags;
    for (const auto& t : tag_table(p)) {
        auto it = changes.find(t.sig);
        if (it == changes.end()) {
            tags.emplace_back(t.sig, std::vector<std::uint8_t>(p.begin() + t.offset, p.begin() + t.offset + t.size));
        } else if (!it->second.empty()) {
            tags.emplace_back(t.sig, it->second);
        }
    }
    // A tag removed above is also absent from the list here; the check for empty data keeps it
    // from being added back.
    for (const auto& [sig, data] : changes) {
        bool present = false;
        for (const auto& t : tags) present = present || t.first == sig;
        if (!present && !data.empty()) tags.emplace_back(sig, data);
    }
    // The header is kept as it is, apart from the length in its first four bytes, which is patched
    // last.
    std::vector<std::uint8_t> out(p.begin(), p.begin() + 128);
    const auto put = [&out](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    put(static_cast<std::uint32_t>(tags.size()));
    const std::size_t table = out.size();
    // Reserves the table filled with zeros, since the offsets are known only as the data is
    // appended. Two tags give a 24-byte table, so their data starts at 132 + 24 = 156.
    out.resize(out.size() + 12 * tags.size(), 0);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        while (out.size() % 4) out.push_back(0);
        // Taken after the padding, so the offset is a multiple of 4, while the size stays the
        // unpadded one. Tags of 5 and 8 bytes land at 156 and 164.
        const auto at = static_cast<std::uint32_t>(out.size());
        const auto size = static_cast<std::uint32_t>(tags[i].second.size());
        // Signatures must have at least four characters.
        for (int k = 0; k < 4; ++k) out[table + 12 * i + k] = static_cast<std::uint8_t>(tags[i].first[k]);
        for (int k = 0; k < 4; ++k) out[table + 12 * i + 4 + k] = static_cast<std::uint8_t>(at >> (24 - 8 * k));
        for (int k = 0; k < 4; ++k) out[table + 12 * i + 8 + k] = static_cast<std::uint8_t>(size >> (24 - 8 * k));
        out.insert(out.end(), tags[i].second.begin(), tags[i].second.end());
    }
    while (out.size() % 4) out.push_back(0);
    // The recorded length includes the final padding: 172 bytes in the example with tags of 5 and
    // 8 bytes.
    const auto len = static_cast<std::uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(len >> (24 - 8 * k));
    return out;
}

// Serialises the profile and closes it, so the handle must not be used afterwards. The first call
// has no buffer and only asks for the size; the second one fills the memory.
inline std::vector<std::uint8_t> saved(cmsHPROFILE p) {
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<std::uint8_t> out(n);
    cmsSaveProfileToMem(p, out.data(), &n);
    cmsCloseProfile(p);
    return out;
}

// A grey profile with a pure power curve. The curve remains ours after the profile is written, and
// is freed once saved() has finished.
inline std::vector<std::uint8_t> grey_profile(double gamma) {
    cmsToneCurve* c = cmsBuildGamma(nullptr, gamma);
    auto out = saved(cmsCreateGrayProfile(cmsD50_xyY(), c));
    cmsFreeToneCurve(c);
    return out;
}

// A CMYK printer profile whose A2B tables sample the naive formula
// (1 - C)(1 - K) ... through sRGB into Lab.
inline std::vector<std::uint8_t> cmyk_profile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // The transform keeps what it needs from both profiles, so they can be closed before it is
    // used.
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine nodes along each of the four inks, 6561 in total, with three output values at each.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            double rgb[3];
            // K darkens all three channels alike: C = 0 with K at a half gives red 0.5, and full K
            // gives black whatever the other inks are.
            const double k = in[3] / 65535.0;
            for (int i = 0; i < 3; ++i) rgb[i] = (1 - in[i] / 65535.0) * (1 - k);
            cmsCIELab l;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &l, 1);
            cmsFloat2LabEncoded(out, &l);
            // Zero would stop the sampling early.
            return 1;
        },
        to_lab, 0);
    // The pipeline owns the table from here on, so freeing the pipeline frees it too.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
    // The perceptual and the relative colorimetric tag get the same table. There is no table from
    // Lab back to ink, so the profile can serve as a source but not as a table-based destination.
    cmsWriteTag(p, cmsSigAToB0Tag, lut);
    cmsWriteTag(p, cmsSigAToB1Tag, lut);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(lut);
    // The sampling callback used this transform through its cargo pointer, so it has to live until
    // the table is filled.
    cmsDeleteTransform(to_lab);
    return saved(p);
}

}  // namespace zorva::codecs::test
