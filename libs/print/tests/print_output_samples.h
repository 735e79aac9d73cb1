#pragma once
// What the print PDF and colour tests share: the installed reference profiles, and the PDF
// read back by the strict Python reader (libs/print/tests/py/pdf_objects.py).

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"

namespace print_output_samples {

// Installed by scripts/install-deps (colord-data, icc-profiles-free, libgs10-common).
inline const std::string SRGB_ICC = "/usr/share/color/icc/colord/sRGB.icc";
inline const std::string WIDE_GAMUT_ICC = "/usr/share/color/icc/colord/WideGamutRGB.icc";
inline const std::string ADOBE_RGB_ICC = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
inline const std::string GRAY_ICC = "/usr/share/color/icc/Gray.icc";
inline const std::string CMYK_ICC = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

using Bytes = std::vector<std::uint8_t>;
using Shared = std::shared_ptr<const Bytes>;

inline Shared profile(const std::string& path) {
    auto bytes = zorva_test::read_file(path);
    EXPECT_FALSE(bytes.empty()) << path << " is missing: run scripts/install-deps";
    return std::make_shared<const Bytes>(std::move(bytes));
}

// A copy of the profile at `path` without its description, saved by lcms2.
inline Bytes without_description(const std::string& path) {
    const Bytes src = zorva_test::read_file(path);
    cmsHPROFILE p = cmsOpenProfileFromMem(src.data(), static_cast<cmsUInt32Number>(src.size()));
    EXPECT_NE(p, nullptr) << path;
    if (!p) return {};
    cmsWriteTag(p, cmsSigProfileDescriptionTag, nullptr);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

// One stream as the reader decoded it.
struct ReadStream {
    std::size_t stored = 0;
    long decoded = -1;  // -1: not a Flate stream
    std::string crc;    // of the decoded bytes, 8 lower-case hex digits
};

struct ReadPdf {
    std::string xref;  // "xref ok" when every entry leads to its object
    std::vector<int> order;
    std::map<int, std::string> dict;
    std::map<int, ReadStream> streams;
    std::string raw;
};

inline ReadPdf read_back(const std::filesystem::path& file) {
    ReadPdf out;
    // From the source folder: the engine's print tests read their PDFs back through it too.
    const std::string reader = std::string(ZORVA_SOURCE_DIR) + "/libs/print/tests/py/pdf_objects.py";
    if (!zorva_test::shared_python().run(reader, zorva_test::shell_quote(file), out.raw)) return out;
    std::istringstream in(out.raw);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "xref") {
            out.xref = line;
        } else if (word == "order") {
            for (int n; ls >> n;) out.order.push_back(n);
        } else if (word == "obj") {
            int n = 0;
            ls >> n;
            std::string rest;
            std::getline(ls, rest);
            out.dict[n] = rest.empty() ? rest : rest.substr(1);
        } else if (word == "stream") {
            int n = 0;
            std::string decoded;
            ReadStream s;
            ls >> n >> s.stored >> decoded >> s.crc;
            s.decoded = decoded == "-" ? -1 : std::stol(decoded);
            out.streams[n] = s;
        }
    }
    return out;
}

inline std::filesystem::path save(const zorva_test::TempDir& dir, const std::string& name, const Bytes& pdf) {
    const auto path = dir / name;
    zorva_test::write_file(path, pdf);
    return path;
}

// pdfinfo's fields by name (poppler-utils, installed by scripts/install-deps).
inline std::map<std::string, std::string> pdf_info(const std::filesystem::path& file) {
    const auto r = zorva_test::run("pdfinfo " + zorva_test::shell_quote(file));
    EXPECT_EQ(r.status, 0) << "pdfinfo: " << r.output;
    std::map<std::string, std::string> info;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto value = line.find_first_not_of(' ', colon + 1);
        info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return info;
}

}  // namespace print_output_samples
