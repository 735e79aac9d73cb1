#pragma once
// Print colour settings: where the composed pages' colours go (a printer-managed RGB space or
// an ICC printer profile), the conversion's intent, black point compensation, brightness and
// contrast, 16- or 8-bit samples in the PDF, and the sharpening and paper media page
// composition uses. Stored inside the print job record under "color". The job that applies
// them to pages is in print_color_job.h.

#include <array>
#include <expected>
#include <string>
#include <variant>

#include "zorva/json/describe.h"
#include "zorva/print/error.h"

namespace zorva::print::print_color {

enum class ManagedSpace { Srgb, AdobeRgb };
enum class PrintIntent { Perceptual, Relative };
enum class PrintSharpen { Off, Low, Standard, High };
enum class PrintMedia { Matte, Glossy };

struct ManagedProfile {
    ManagedSpace space = ManagedSpace::Srgb;
    friend bool operator==(const ManagedProfile&, const ManagedProfile&) = default;
};
struct IccProfile {
    std::string path;
    friend bool operator==(const IccProfile&, const IccProfile&) = default;
};

// Tagged by "kind": {"kind": "managed", "space": …} or {"kind": "icc", "path": …}.
struct PrintProfile {
    using Managed = ManagedProfile;
    using Icc = IccProfile;
    std::variant<Managed, Icc> value;

    static PrintProfile managed(ManagedSpace space) { return {Managed{space}}; }
    static PrintProfile icc(std::string path) { return {Icc{std::move(path)}}; }
    const Icc* as_icc() const { return std::get_if<Icc>(&value); }
    friend bool operator==(const PrintProfile&, const PrintProfile&) = default;
};

struct PrintColorSettings {
    PrintProfile profile;
    PrintIntent intent = PrintIntent::Perceptual;
    bool black_point_compensation = true;
    float brightness = 0;  // -100 to 100
    float contrast = 0;    // -100 to 100
    PrintSharpen sharpen = PrintSharpen::Standard;
    PrintMedia media = PrintMedia::Glossy;
    bool sixteen_bit = true;

    print::PrintResult<void> validate() const;
    friend bool operator==(const PrintColorSettings&, const PrintColorSettings&) = default;
};

// ---- JSON -------------------------------------------------------------------------------

constexpr auto json_enum(std::type_identity<ManagedSpace>) {
    return std::array{json::name(ManagedSpace::Srgb, "srgb"), json::name(ManagedSpace::AdobeRgb, "adobeRgb")};
}
constexpr auto json_enum(std::type_identity<PrintIntent>) {
    return std::array{json::name(PrintIntent::Perceptual, "perceptual"), json::name(PrintIntent::Relative, "relative")};
}
constexpr auto json_enum(std::type_identity<PrintSharpen>) {
    return std::array{json::name(PrintSharpen::Off, "off"), json::name(PrintSharpen::Low, "low"),
                      json::name(PrintSharpen::Standard, "standard"), json::name(PrintSharpen::High, "high")};
}
constexpr auto json_enum(std::type_identity<PrintMedia>) {
    return std::array{json::name(PrintMedia::Matte, "matte"), json::name(PrintMedia::Glossy, "glossy")};
}
constexpr auto json_record(std::type_identity<ManagedProfile>) {
    return json::record("PrintProfile::Managed", json::field("space", &ManagedProfile::space).required());
}
constexpr auto json_record(std::type_identity<IccProfile>) {
    return json::record("PrintProfile::Icc", json::field("path", &IccProfile::path).required());
}

}  // namespace zorva::print::print_color

namespace zorva::json {

template <>
struct Codec<print::print_color::PrintProfile> {
    static void write(Writer& w, const print::print_color::PrintProfile& v);
    static Result<void> read(Source& s, print::print_color::PrintProfile& out);
};

}  // namespace zorva::json

namespace zorva::print::print_color {

constexpr auto json_record(std::type_identity<PrintColorSettings>) {
    using json::field;
    using S = PrintColorSettings;
    return json::record("PrintColorSettings", field("profile", &S::profile), field("intent", &S::intent),
                        field("blackPointCompensation", &S::black_point_compensation),
                        field("brightness", &S::brightness), field("contrast", &S::contrast),
                        field("sharpen", &S::sharpen), field("media", &S::media), field("sixteenBit", &S::sixteen_bit));
}

}  // namespace zorva::print::print_color
