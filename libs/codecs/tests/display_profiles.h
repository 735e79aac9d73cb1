// Profiles for the display, proof and print tests: installed reference profiles, profiles
// changed through lcms2, and an RGB display profile reached only through its own tables.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "profiles.h"
#include "tools.h"

namespace zorva::codecs::test {

// File names are appended directly to these folders, so the slash at the end is needed. The
// profiles must be installed on the machine that runs the tests.
inline const std::string COLORD = "/usr/share/color/icc/colord/";
inline const std::string FREE = "/usr/share/color/icc/";
// A CMYK printer profile with tables for every intent (libgs10-common).
inline const std::string GS_CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// The working space built directly with lcms2: Rec. 2020 primaries, D65, linear curves.
inline cmsHPROFILE linear_rec2020() {
    // Chromaticities are given as x, y with the luminance Y set to 1.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    cmsToneCurve* lin = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {lin, lin, lin};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds its own copy of the curve, so the shared one is freed once although it
    // fills three slots. The caller closes the returned profile.
    cmsFreeToneCurve(lin);
    return p;
}

// The profile in `bytes` changed by `edit`, saved again by lcms2.
template <class Edit>
Bytes edited(const Bytes& bytes, Edit&& edit) {
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    // The edit works on the open handle and must leave it open, since saved(p) still reads from
    // it.
    edit(p);
    return saved(p);
}

// Works for any tag that holds an XYZ value, as with_media_white shows. Writing the tag copies the
// value, so the address of a parameter is good enough.
inline Bytes with_colorant(const Bytes& bytes, cmsTagSignature sig, cmsCIEXYZ xyz) {
    return edited(bytes, [&](cmsHPROFILE p) { cmsWriteTag(p, sig, &xyz); });
}

inline Bytes with_media_white(const Bytes& bytes, cmsCIEXYZ xyz) {
    return with_colorant(bytes, cmsSigMediaWhitePointTag, xyz);
}

inline Bytes with_description(const Bytes& bytes, const wchar_t* text) {
    return edited(bytes, [&](cmsHPROFILE p) {
        // The text is wide so that tests can put in characters beyond ASCII. The tag keeps a copy,
        // which is why the object is freed right after the write.
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetWide(mlu, "en", "US", text);
        cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    });
}

// An RGB display profile (Lab connection space, no colorants or curves) whose A2B0/A2B1 and
// B2A0/B2A1 tables sample the matrix profile `source`.
inline Bytes lut_display_profile(const Bytes& source) {
    cmsHPROFILE src = cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab = cmsCreateTransform(src, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM from_lab = cmsCreateTransform(lab, TYPE_Lab_DBL, src, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // The transforms don't need the profiles once they are created, so both can be closed before
    // any sampling.
    cmsCloseProfile(src);
    cmsCloseProfile(lab);

    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    // A version 2 profile stores these tables in 16 bits with the older Lab encoding, which is why
    // the callbacks below use the V2 conversions.
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigDisplayClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigLabData);

    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 3, 3);
    // 33 steps per axis give 33 * 33 * 33 = 35937 nodes with three outputs each.
    cmsStage* a2b_clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    // The callback runs once per node, with the node's position in 16 bits. It has to be a plain
    // function pointer, so the lambda captures nothing and gets the transform through cargo.
    // Returning 0 would stop the sampling.
    cmsStageSampleCLut16bit(
        a2b_clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
            cmsCIELab l;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &l, 1);
            cmsFloat2LabEncodedV2(out, &l);
            return 1;
        },
        to_lab, 0);
    // The pipeline now owns the stage, so freeing the pipeline later frees the stage too.
    cmsPipelineInsertStage(a2b, cmsAT_BEGIN, a2b_clut);

    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* b2a_clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    cmsStageSampleCLut16bit(
        b2a_clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            cmsCIELab l;
            cmsLabEncoded2FloatV2(&l, in);
            double rgb[3];
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), &l, rgb, 1);
            // Many Lab nodes lie outside what the display can show and give values below 0 or
            // above 1. They are clamped before the cast, since converting an out-of-range double
            // to an integer is undefined. Adding 0.5 rounds to nearest.
            for (int i = 0; i < 3; ++i) out[i] = static_cast<cmsUInt16Number>(std::clamp(rgb[i], 0.0, 1.0) * 65535.0 + 0.5);
            return 1;
        },
        from_lab, 0);
    cmsPipelineInsertStage(b2a, cmsAT_BEGIN, b2a_clut);

    // Both intents get the same table. Each write stores its own copy, so the two pipelines are
    // freed once each below.
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsWriteTag(p, cmsSigAToB1Tag, a2b);
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsWriteTag(p, cmsSigBToA1Tag, b2a);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "Table display");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    // The transforms had to outlive the sampling, as the callbacks reach them through cargo.
    cmsDeleteTransform(to_lab);
    cmsDeleteTransform(from_lab);
    return saved(p);
}

}  // namespace zorva::codecs::test
