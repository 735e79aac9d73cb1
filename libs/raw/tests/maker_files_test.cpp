// Small files in each maker's header layout: the probe names their format and the decode
// dispatch opens them through LibRaw, metadata-only and in full.
#include <gtest/gtest.h>

#include <cstring>

#include "maker_fixture.h"
#include "same_raw.h"
#include "zorva/raw/libraw_adapter.h"
#include "zorva/raw/probe.h"

using namespace zorva::raw;
using namespace zorva_raw_test;

namespace {

// The formats the decode dispatch hands to LibRaw.
bool through_libraw(std::optional<RawFormat> f) {
    using F = RawFormat;
    for (const F g : {F::Cr2, F::Cr3, F::Nef, F::Nrw, F::Arw, F::Raf, F::Orf, F::Rw2, F::Pef, F::Srw, F::Erf, F::Mef})
        if (f == g) return true;
    return false;
}

// The dispatch (LibRaw in its helper process) gives what LibRaw in this process gives. Files
// whose samples do not feed the maker's own decoder make LibRaw read memory it never wrote: in
// this process that holds whatever the heap held, so only their description is compared.
void expect_same_as_in_process(const std::vector<std::uint8_t>& file, bool metadata_only, bool exact) {
    const auto format = probe(file);
    if (!through_libraw(format)) return;
    const auto helper = decode_with(file, metadata_only);
    auto here = libraw::decode_in_process(file, metadata_only, *format);
    if (!exact && helper && here) here->data = helper->data;
    expect_same_result(helper, here);
}

}  // namespace


TEST(MakerFiles, HeaderLayoutsProbeAndOpen) {
    const auto& s12 = samples12();
    const auto& s14 = samples14();
    const auto makers = maker_files();
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(probe(m.file), m.format);
        const auto info = decode_with(m.file, true);
        ASSERT_TRUE(info) << info.error().message();
        for (const bool metadata_only : {true, false}) expect_same_as_in_process(m.file, metadata_only, m.exact);
        EXPECT_EQ(info->format, m.format);
        EXPECT_EQ(info->width, W);
        EXPECT_EQ(info->height, H);
        EXPECT_EQ(info->samples_per_pixel, 1u);
        EXPECT_TRUE(std::get<std::vector<std::uint16_t>>(info->data).empty());
        EXPECT_EQ(info->cfa, m.cfa);
        EXPECT_EQ(info->metadata.make, m.make);
        const auto rinfo = probe_info(m.file);
        ASSERT_TRUE(rinfo);
        EXPECT_EQ(rinfo->active_area, info->active_area);
        EXPECT_EQ(rinfo->developed_size(),
                  (std::pair<std::size_t, std::size_t>{info->default_crop.width, info->default_crop.height}));

        // Samples that do not feed the maker's own decoder may fail to decode, as LibRaw decides.
        const auto full = decode_with(m.file, false);
        if (!m.exact && !full) continue;
        ASSERT_TRUE(full) << full.error().message();
        const auto& got = std::get<std::vector<std::uint16_t>>(full->data);
        EXPECT_EQ(got.size(), std::size_t{W} * H);
        if (m.exact) EXPECT_TRUE(got == s12 || got == s14) << "the written samples come back";
    }
}

TEST(MakerFiles, Cr3OpensWithoutSamples) {
    const auto file = cr3_file();
    ASSERT_EQ(probe(file), RawFormat::Cr3);
    const auto info = decode_with(file, true);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->format, RawFormat::Cr3);
    EXPECT_EQ(info->width, W);
    EXPECT_EQ(info->height, H);
    EXPECT_EQ(info->cfa, Cfa::bayer_static("RGGB"));
    EXPECT_EQ(info->metadata.make, "Canon");
    EXPECT_EQ(info->metadata.model, "Canon EOS RP");
    // The coded sample is only zeros: LibRaw decides what it makes of them, but the answer is an
    // error value or a checked image of the full size, never a crash.
    if (const auto full = decode_with(file, false))
        EXPECT_EQ(std::get<std::vector<std::uint16_t>>(full->data).size(), std::size_t{W} * H);
}

// Cut and corrupted copies of every file: each answer is an error value or an image that passes
// the model's check, never a crash or an exception.
TEST(MakerFiles, DamagedFilesGiveErrorsOrCheckedImages) {
    auto files = maker_files();
    files.push_back({"CR3", cr3_file(), RawFormat::Cr3, "Canon", Cfa::bayer_static("RGGB"), false});
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Maker& m : files) {
        SCOPED_TRACE(m.name);
        std::vector<std::vector<std::uint8_t>> damaged;
        for (const std::size_t keep : {std::size_t{16}, std::size_t{120}, m.file.size() / 3, m.file.size() - 7})
            damaged.emplace_back(m.file.begin(), m.file.begin() + static_cast<std::ptrdiff_t>(keep));
        for (int i = 0; i < 24; ++i) {
            auto f = m.file;
            // Mostly the structure at the front: offsets, sizes, counts.
            const std::size_t span = i % 2 ? f.size() : std::min<std::size_t>(f.size(), 600);
            for (int k = 0; k < 4; ++k) f[next() % span] = static_cast<std::uint8_t>(next() >> 24);
            damaged.push_back(std::move(f));
        }
        for (const auto& f : damaged)
            for (const bool metadata_only : {true, false}) {
                const auto r = decode_with(f, metadata_only);
                if (r) EXPECT_TRUE(r->check(!metadata_only));
                // LibRaw reads memory it never wrote on some of these files: in a process of its
                // own, where fresh memory is zeros, the answer is the same every time.
                expect_same_result(r, decode_with(f, metadata_only));
            }
    }
}

// A metadata-only read and a full decode of one file agree on everything both give.
TEST(MakerFiles, MetadataOnlyAgreesWithFullDecode) {
    for (const Maker& m : maker_files()) {
        SCOPED_TRACE(m.name);
        const auto full = decode_with(m.file, false);
        if (!m.exact && !full) continue;
        ASSERT_TRUE(full) << full.error().message();
        auto info = decode_with(m.file, true);
        ASSERT_TRUE(info) << info.error().message();
        info->data = full->data;
        expect_same_result(info, full);
    }
    // A CR3's white level and bit depth are its CRX track's, which LibRaw only sets when it
    // decodes the samples: a metadata-only read gives them all the same.
    for (const std::uint8_t bits : {10, 12, 14}) {
        SCOPED_TRACE(int{bits});
        Bytes file = cr3_file();
        file.at(cmp1_body(file) + 24) = bits;
        const auto info = decode_with(file, true);
        ASSERT_TRUE(info) << info.error().message();
        EXPECT_EQ(info->white, std::vector<float>{static_cast<float>((1u << bits) - 1)});
        EXPECT_EQ(info->bits_per_sample, bits);
    }
}

// Sample data that LibRaw finds damaged or cut short makes the file Corrupt: never an image of
// zeros or of noise above the white level.
TEST(MakerFiles, DamagedSampleDataIsCorrupt) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Bytes cr3 = cr3_file();
    const Case cases[] = {
        {"a CR3 cut inside its sample", {cr3.begin(), cr3.end() - 178}},
        {"a CR3 whose coded sample is only zeros", cr3},
        // The header gives no bit depth, so LibRaw reads 12 bits: larger samples are damage.
        {"a RAF with samples beyond its bit depth", raf_file(samples14(), false)},
        {"an X-Trans RAF with samples beyond its bit depth", raf_file(samples14(), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(decode_with(c.file, true)) << "the headers are whole";
        const auto r = decode_with(c.file, false);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().reason(), RawError::Kind::Corrupt);
        EXPECT_EQ(r.error().message().rfind("corrupt raw data: LibRaw: damaged raw data near byte ", 0), 0u)
            << r.error().message();
    }
}
