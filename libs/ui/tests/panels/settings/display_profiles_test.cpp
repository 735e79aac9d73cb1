// Monitor profiles made here with lcms2 (a Display P3 matrix-and-curves one, and one whose
// transform is its tables) chosen in the Display tab: the frame loop loads the choice, the
// textures go for a new profile only, and the tab's type and primaries agree with Pillow's
// reading of the same file.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/settings/tabs_fixture.h"
#include "shared_tools.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::SettingsTabs;

cmsHPROFILE rgb_profile(const cmsCIExyYTRIPLE& primaries, double gamma, const char* description) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return p;
}

void save(cmsHPROFILE p, const std::string& path) {
    ASSERT_TRUE(cmsSaveProfileToFile(p, path.c_str())) << path;
    cmsCloseProfile(p);
}

// A 17-point table each way between the profile's RGB and its XYZ connection space, sampled
// through `transform` (XYZ keeps the tables as exact as the colorants they are made from).
cmsPipeline* table(cmsHTRANSFORM transform, bool to_xyz) {
    cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    const auto sample = to_xyz ? +[](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        const double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
        cmsCIEXYZ xyz;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &xyz, 1);
        cmsFloat2XYZEncoded(out, &xyz);
        return 1;
    }
                               : +[](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        cmsCIEXYZ xyz;
        cmsXYZEncoded2Float(&xyz, in);
        double rgb[3];
        cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), &xyz, rgb, 1);
        for (int i = 0; i < 3; ++i) out[i] = static_cast<cmsUInt16Number>(std::clamp(rgb[i], 0.0, 1.0) * 65535.0 + 0.5);
        return 1;
    };
    cmsStageSampleCLut16bit(clut, sample, transform, 0);
    cmsPipelineInsertStage(pipe, cmsAT_BEGIN, clut);
    return pipe;
}

const cmsCIExyYTRIPLE P3{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
const cmsCIExyYTRIPLE ADOBE{{0.640, 0.330, 1}, {0.210, 0.710, 1}, {0.150, 0.060, 1}};

// Adobe RGB primaries with the colorant tags kept, and tables that lcms2 prefers to them.
void write_table_profile(const std::string& path) {
    cmsHPROFILE like = rgb_profile(ADOBE, 1.8, "Table wide");
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM to_xyz = cmsCreateTransform(like, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM from_xyz = cmsCreateTransform(xyz, TYPE_XYZ_DBL, like, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE p = rgb_profile(ADOBE, 1.8, "Table wide");
    cmsSetProfileVersion(p, 2.1);
    cmsPipeline* a2b = table(to_xyz, true);
    cmsPipeline* b2a = table(from_xyz, false);
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsDeleteTransform(to_xyz);
    cmsDeleteTransform(from_xyz);
    cmsCloseProfile(xyz);
    cmsCloseProfile(like);
    save(p, path);
}

// Pillow's colorants of the file, their chromatic adaptation to D50 undone, as x, y.
std::vector<double> pillow_primaries(const std::string& path) {
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        ADD_FAILURE() << "/usr/bin/python3 with Pillow is missing (scripts/install-deps)";
        return {};
    }
    const std::string script =
        "import sys\n"
        "from PIL import ImageCms\n"
        "p = ImageCms.getOpenProfile(sys.argv[1]).profile\n"
        "chad = p.chromatic_adaptation[0] if p.chromatic_adaptation else ((1,0,0),(0,1,0),(0,0,1))\n"
        "def inverse(m):\n"
        "    (a,b,c),(d,e,f),(g,h,i) = m\n"
        "    det = a*(e*i-f*h) - b*(d*i-f*g) + c*(d*h-e*g)\n"
        "    return [[(e*i-f*h)/det, (c*h-b*i)/det, (b*f-c*e)/det], [(f*g-d*i)/det, (a*i-c*g)/det, (c*d-a*f)/det],"
        " [(d*h-e*g)/det, (b*g-a*h)/det, (a*e-b*d)/det]]\n"
        "u = inverse(chad)\n"
        "for c in (p.red_colorant, p.green_colorant, p.blue_colorant):\n"
        "    xyz = [sum(u[r][k] * c[0][k] for k in range(3)) for r in range(3)]\n"
        "    s = sum(xyz)\n"
        "    print(xyz[0] / s, xyz[1] / s)\n";
    zorva_test::TempDir dir;
    const auto file = dir / "primaries.py";
    zorva_test::write_file(file, std::vector<std::uint8_t>(script.begin(), script.end()));
    const std::string cmd = std::string(python) + " '" + file.string() + "' '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buffer[512];
    for (std::size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = p ? pclose(p) : -1;
    EXPECT_EQ(status, 0) << out;
    std::vector<double> values;
    std::istringstream in(out);
    for (double v; in >> v;) values.push_back(v);
    EXPECT_EQ(values.size(), 6u) << out;
    return values;
}

// The numbers of the tab's "Primaries (x, y)" line.
std::vector<double> shown_primaries(const SettingsTabs& t) {
    for (const auto& w : t.app.kit().widgets()) {
        static const std::regex LINE(R"(R (\S+), (\S+)   G (\S+), (\S+)   B (\S+), (\S+))");
        std::smatch m;
        if (w.role == kit::Role::Label && std::regex_match(w.label, m, LINE)) {
            std::vector<double> out;
            for (std::size_t i = 1; i <= 6; ++i) out.push_back(std::stod(m[i].str()));
            return out;
        }
    }
    ADD_FAILURE() << "no primaries line";
    return {};
}

struct Chosen : SettingsTabs {
    std::string picked;
    double time = 1;
    Chosen() : SettingsTabs("display") {
        app.services().pick_monitor_profile = [this] { return PathList{picked}; };
        frame();
    }
    // Chooses `path` in the tab, then lets the frame loop load it.
    void choose(const std::string& path) {
        picked = path;
        ASSERT_TRUE(click("button:settingsDisplayProfile"));
        // The frame loop's logic alone: nothing is drawn that could add or drop textures.
        shell::Frame f;
        f.time = time += 1;
        f.width = 1200;
        f.height = 800;
        app.logic(f);
        frame();
    }
    // A texture of a photo no frame draws stands for everything drawn through the profile.
    void draw_something() { probe(app.bridge().renderer()).thumbs[catalog::model::PhotoId{999'999}] = {}; }
    bool kept() const { return probe(app.bridge().renderer()).thumbs.contains(catalog::model::PhotoId{999'999}); }
};

TEST(DisplayProfiles, TypeAndPrimariesAgreeWithPillow) {
    zorva_test::TempDir dir;
    const std::string p3 = (dir / "p3.icc").string(), wide = (dir / "wide.icc").string();
    save(rgb_profile(P3, 2.2, "Test P3"), p3);
    write_table_profile(wide);
    struct Case {
        const std::string& path;
        const char* description;
        const char* type;
    };
    for (const Case& c : {Case{p3, "Test P3", "Matrix/TRC"}, Case{wide, "Table wide", "LUT-based"}}) {
        SCOPED_TRACE(c.path);
        Chosen t;
        t.choose(c.path);
        ASSERT_FALSE(t.app.display_profile_error()) << *t.app.display_profile_error();
        EXPECT_TRUE(t.label(c.description));
        EXPECT_TRUE(t.label(c.type));
        const auto shown = shown_primaries(t), want = pillow_primaries(c.path);
        ASSERT_EQ(shown.size(), 6u);
        ASSERT_EQ(want.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(shown[i], want[i], 0.0005 + 1e-9) << i;
    }
}

TEST(DisplayProfiles, TexturesGoForANewProfileOnly) {
    zorva_test::TempDir dir;
    const std::string p3 = (dir / "p3.icc").string(), wide = (dir / "wide.icc").string();
    save(rgb_profile(P3, 2.2, "Test P3"), p3);
    write_table_profile(wide);
    const std::string copy = (dir / "p3 copy.icc").string();
    std::filesystem::copy_file(p3, copy);
    Chosen t;
    t.choose(p3);
    t.draw_something();
    t.choose(copy);
    EXPECT_EQ(t.app.state().settings.display_profile, copy);
    EXPECT_TRUE(t.kept()) << "the same profile in another file keeps them";
    t.choose(wide);
    EXPECT_FALSE(t.kept());
    EXPECT_TRUE(t.label("LUT-based"));
}

// A file that is not a profile: sRGB, the toast and the error line; a good one clears it.
TEST(DisplayProfiles, ABadFileShowsItsErrorUntilAGoodOne) {
    zorva_test::TempDir dir;
    const std::string notes = (dir / "notes.icc").string(), p3 = (dir / "p3.icc").string();
    zorva_test::write_file(notes, {'n', 'o', 't', 'e', 's'});
    save(rgb_profile(P3, 2.2, "Test P3"), p3);
    Chosen t;
    t.choose(notes);
    ASSERT_TRUE(t.app.display_profile_error());
    EXPECT_TRUE(t.label(*t.app.display_profile_error()));
    ASSERT_TRUE(t.app.state().runtime.toast);
    EXPECT_TRUE(t.app.state().runtime.toast->text.starts_with("Display profile not used: "));
    EXPECT_TRUE(t.label("None (the display is treated as sRGB)"));
    t.choose(p3);
    EXPECT_FALSE(t.app.display_profile_error());
    EXPECT_TRUE(t.label("Test P3"));
}

}  // namespace
}  // namespace zorva::ui
