// A number that is not finite is written as null, and null is refused where a number is
// required, so such a value anywhere in a photo would make the whole snapshot unreadable.
// These tests show that no record can hold one: it is refused where it is made and where
// it is read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "model_samples.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The only way in is make(), which checks.
static_assert(!std::is_constructible_v<zm::Finite<double>, double>);
static_assert(!std::is_convertible_v<double, zm::Finite<double>>);
static_assert(!std::is_constructible_v<zm::Finite<float>, float>);
static_assert(std::is_same_v<decltype(zm::Photo::duration), zm::Rare<zm::Finite<double>>>);
static_assert(!std::is_constructible_v<decltype(zm::Photo::duration), double>);
static_assert(std::is_same_v<decltype(zm::Photo::as_shot_wb), std::optional<zm::FinitePair>>);
static_assert(std::is_same_v<decltype(zm::Meta::gps), std::optional<zm::FinitePair>>);
static_assert(std::is_same_v<decltype(zm::Analysis::sharpness), zm::Finite<float>>);
static_assert(std::is_same_v<decltype(zm::Analysis::clipped), zm::Finite<float>>);

TEST(ModelFiniteNumbers, RefusedWhereMade) {
    EXPECT_EQ(zm::Finite<double>::make(NaN, "The duration").error().message(),
              "The duration must be a finite number, but it is not a number");
    EXPECT_EQ(zm::Finite<double>::make(-INF, "The duration").error().message(),
              "The duration must be a finite number, but it is minus infinite");
    EXPECT_EQ(zm::finite_pair(5200, INF, "The white balance as shot").error().message(),
              "The white balance as shot must be a finite number, but it is infinite");
    EXPECT_FALSE(zm::finite_pair(NaN, 2, "The GPS position"));
    EXPECT_FALSE(zm::Analysis::make(std::numeric_limits<float>::quiet_NaN(), 0, std::nullopt, false));
    EXPECT_EQ(zm::Analysis::make(0, std::numeric_limits<float>::infinity(), std::nullopt, false).error().message(),
              "The clipping score must be a finite number, but it is infinite");
    // The largest finite values are kept as they are.
    EXPECT_EQ(zm::Finite<double>::make(std::numeric_limits<double>::max(), "x")->get(),
              std::numeric_limits<double>::max());
}

// A photo's JSON value with one number replaced: what a caller building values could hand in.
TEST(ModelFiniteNumbers, RefusedWhereRead) {
    const nlohmann::json photo = zj::to_value(zorva_test::full_photo());
    struct Case {
        const char* what;
        void (*spoil)(nlohmann::json&);
    };
    const Case cases[] = {
        {"duration", [](nlohmann::json& v) { v["duration"] = NaN; }},
        {"as shot", [](nlohmann::json& v) { v["as_shot_wb"][1] = -INF; }},
        {"gps", [](nlohmann::json& v) { v["meta"]["gps"][0] = INF; }},
        {"sharpness", [](nlohmann::json& v) { v["analysis"]["sharpness"] = NaN; }},
        {"clipped beyond 32 bits", [](nlohmann::json& v) { v["analysis"]["clipped"] = 1e39; }},
    };
    for (const auto& c : cases) {
        nlohmann::json spoilt = photo;
        c.spoil(spoilt);
        auto r = zj::from_value<zm::Photo>(spoilt);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().message().find("expected a finite number"), std::string::npos) << r.error().message();
    }
    auto sharp = zj::from_text<zm::Analysis>(R"({"sharpness":3.5e38,"clipped":0,"best":false})");
    ASSERT_FALSE(sharp);
    EXPECT_TRUE(sharp.error().message().starts_with("invalid value: floating point `inf`, expected a finite number"))
        << sharp.error().message();
    EXPECT_FALSE(zj::from_text<zm::Photo>(R"([1,{"type":"demo","scene":1},"a","image","A",1,1,0,null,"t",{},0,)"
                                          R"("none",null,{},null,[],[],null,false,false,1e999])"));
}

// Every finite extreme survives the snapshot form, so nothing a record can hold is lost.
TEST(ModelFiniteNumbers, ExtremesStayReadable) {
    zm::Photo p = zorva_test::full_photo();
    p.duration = *zm::Finite<double>::make(-std::numeric_limits<double>::denorm_min(), "duration");
    p.as_shot_wb = *zm::finite_pair(-std::numeric_limits<double>::max(), -0.0, "white balance");
    p.meta.gps = *zm::finite_pair(std::numeric_limits<double>::min(), 1e308, "GPS position");
    p.analysis = *zm::Analysis::make(std::numeric_limits<float>::lowest(), std::numeric_limits<float>::min(), 0, false);
    const std::string text = zj::to_text(p);
    EXPECT_EQ(text.find("null,\"content_hash\""), std::string::npos);
    auto back = zj::from_text<zm::Photo>(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, p);
}

}  // namespace
