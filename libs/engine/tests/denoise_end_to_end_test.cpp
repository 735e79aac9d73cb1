// A noisy raw photo denoised on the processor with the committed tiny network: numpy makes
// the noisy mosaic of a clean picture and measures both the picture made and a bilinear
// demosaic of the noise against the clean one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "denoise_raws.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/denoise/make.h"

namespace denoise_end_to_end {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
namespace manifest = zorva::denoise_core::manifest;

// Takes raw files on disk through make_product, with the default loader and the committed network,
// to a finished picture file. The two tests that make pictures fill a JobSpec, run it and judge
// the file at job.product; the last one calls the loader alone. ZORVA_DENOISE_URL belongs to the
// whole process, so it is cleared before a model is loaded. In the first test mosaic.py runs twice
// over one temporary folder: "make" leaves the mosaic there and prints its figures, and "psnr"
// scores the floats written from the picture.
const fs::path DATA = fs::path(ZORVA_TEST_DIR) / "data" / "denoise";
const fs::path ROOM = "/usr/share/libjxl-testdata/jxl/hdr_room.png";

// Throws where a test body would use ASSERT, because GoogleTest's ASSERT macros can't return from
// a function that gives back a value. GoogleTest reports the exception as a failure of the calling
// test.
dn::DenoiserManifest tiny_description() {
    auto described = manifest::parse(zorva_test::read_text(DATA / "denoise-model.json"));
    if (!described) throw std::runtime_error("denoise-model.json: " + described.error().message());
    return std::move(*described);
}

// The samples of mosaic.py's mosaic as an RGGB DNG.
std::vector<std::uint8_t> mosaic_dng(const fs::path& samples, std::size_t width, std::size_t height) {
    const auto bytes = zorva_test::read_file(samples);
    // Two bytes per sample. The check keeps index 2 * i + 1 inside the buffer for the last sample
    // in the loop below.
    if (bytes.size() != width * height * 2) throw std::runtime_error("mosaic.u16 has the wrong size");
    std::vector<std::uint16_t> data(width * height);
    // Low byte first, whatever the byte order of the host: the bytes 0x34 0x12 become 0x1234.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return denoise_raws::raw_dng(width, height, zorva::raw::Cfa::bayer_static("RGGB"), 1, std::move(data));
}

TEST(DenoiseEndToEnd, TheTinyNetworkBeatsABilinearDemosaicOfTheNoise) {
    zorva_test::require_tool("convert");
    ASSERT_TRUE(fs::exists(ROOM)) << ROOM << " is missing: run scripts/install-deps (libjxl-testdata)";
    // No remote server takes the tiles: this is the processor's picture.
    unsetenv("ZORVA_DENOISE_URL");
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(zorva_test::run_python((DATA / "mosaic.py").string(),
                                       "make " + zorva_test::shell_quote(ROOM) + " " + zorva_test::shell_quote(dir.path()),
                                       out));
    const auto made_by_numpy = zorva_test::parse_named(out);
    const auto& size = made_by_numpy.at("size");
    const auto& levels = made_by_numpy.at("levels");
    // Copied out as a number now, since the same output string is filled again by the psnr run.
    const double bilinear = made_by_numpy.at("bilinear").at(0);
    const auto width = static_cast<std::size_t>(size.at(0)), height = static_cast<std::size_t>(size.at(1));
    // The height is odd, so the last row of the RGGB mosaic has no second row to complete its 2 by
    // 2 blocks. The picture must still come out at the full 676 by 449.
    ASSERT_EQ(width, 676U);
    ASSERT_EQ(height, 449U);

    // numpy scaled the samples with the levels it prints. They must equal the constants of
    // denoise_raws exactly, or the two sides would disagree on what black and white are.
    ASSERT_EQ(levels, (std::vector<double>{denoise_raws::BLACK, denoise_raws::WHITE}));
    const auto dng = mosaic_dng(dir / "mosaic.u16", width, height);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before make_product opens it.
    std::ofstream(dir / "room.dng", std::ios::binary)
        .write(reinterpret_cast<const char*>(dng.data()), static_cast<std::streamsize>(dng.size()));

    dn::JobSpec job;
    job.manifest = tiny_description();
    job.source = (dir / "room.dng").string();
    job.key = std::string(32, 'e');
    // The file name carries the key, and the same key is given again when the picture is read
    // back.
    job.product = dir / "denoise" / (job.key + ".bndn");
    job.model = DATA / "tiny.onnx";
    job.slot = std::make_shared<dn::ModelSlot>();
    job.loader = std::make_shared<const dn::Loader>(&dn::default_loader);
    job.threads = 4;
    job.run_on = dn::RunOn::Cpu;
    const auto made = dn::make_product(job);
    ASSERT_TRUE(made) << made.error().message();
    // True means made by this call, false that a current picture was found. The folder is new, so
    // false would be wrong here.
    ASSERT_TRUE(*made);

    const auto picture = zorva::denoise_core::product::read(job.product, job.key, 1);
    ASSERT_TRUE(picture) << picture.error().message();
    ASSERT_EQ(picture->width(), width);
    ASSERT_EQ(picture->height(), height);
    std::vector<float> values;
    values.reserve(width * height * 3);
    // Row by row with r, g, b side by side, which comes to 676 * 449 * 3 = 910572 floats. They are
    // written in the host's own byte order.
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const auto& p = picture->at(x, y);
            values.insert(values.end(), {p.r, p.g, p.b});
        }
    std::ofstream(dir / "made.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    ASSERT_TRUE(zorva_test::run_python((DATA / "mosaic.py").string(),
                                       "psnr " + zorva_test::shell_quote(dir.path()) + " " +
                                           zorva_test::shell_quote(dir / "made.f32"),
                                       out));
    const double denoised = zorva_test::parse_named(out).at("psnr").at(0);
    // Three decibels more is about half the mean squared error, as 10^0.3 is 1.995. With a
    // bilinear figure of 25 dB the network has to reach 28 dB.
    EXPECT_GE(denoised, bilinear + 3.0) << "denoised " << denoised << " dB, bilinear " << bilinear << " dB";
    std::cout << "[ figures ] PSNR against the clean room: denoised " << denoised << " dB, bilinear demosaic of the noise "
              << bilinear << " dB\n";
}

TEST(DenoiseEndToEnd, OnePhotoMadeTwiceGivesTheSameFile) {
    unsetenv("ZORVA_DENOISE_URL");
    zorva_test::TempDir dir;
    std::vector<std::uint16_t> samples(96 * 80);
    // A fixed pattern that looks like noise: the offsets above black run 0, 7919, 6838 and so on.
    // 7919 shares no factor with 9000 and there are 7680 samples, so no offset occurs twice.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(denoise_raws::BLACK + (i * 7919) % 9000);
    const auto dng = denoise_raws::raw_dng(96, 80, zorva::raw::Cfa::bayer_static("GRBG"), 1, std::move(samples));
    zorva_test::write_file(dir / "noise.dng", dng);
    std::vector<std::uint8_t> made[2];
    for (int round = 0; round < 2; ++round) {
        dn::JobSpec job;
        job.manifest = tiny_description();
        job.source = (dir / "noise.dng").string();
        job.key = std::string(32, 'f');
        // A folder for each round, or the second round would find the first one's picture current
        // and make nothing. The key stays the same, so it can't cause a difference between the
        // files.
        job.product = dir / std::to_string(round) / (job.key + ".bndn");
        job.model = DATA / "tiny.onnx";
        job.slot = std::make_shared<dn::ModelSlot>();  // a network loaded anew each time
        job.loader = std::make_shared<const dn::Loader>(&dn::default_loader);
        // The thread count is the one setting of the job that differs in value between the rounds,
        // so the order in which tiles finish must not show in the bytes.
        job.threads = round == 0 ? 1 : 4;
        job.run_on = dn::RunOn::Cpu;
        const auto result = dn::make_product(job);
        ASSERT_TRUE(result) << result.error().message();
        made[round] = zorva_test::read_file(job.product);
    }
    // Two empty files would pass the comparison below.
    EXPECT_FALSE(made[0].empty());
    EXPECT_TRUE(made[0] == made[1]) << "one thread and four threads";
}

TEST(DenoiseEndToEnd, TheDefaultLoaderLoadsANetworkOrSaysWhyNot) {
    unsetenv("ZORVA_DENOISE_URL");
    const auto description = tiny_description();
    // A new state loads with it.
    const dn::State state;
    // Checks the shared pointer first and then that the function it holds isn't empty, as calling
    // an empty std::function throws.
    ASSERT_TRUE(state.loader && *state.loader);
    const auto model = (*state.loader)(DATA / "tiny.onnx", description);
    ASSERT_TRUE(model) << model.error().message;
    EXPECT_GT((*model)->bytes_per_tile(), 0U);
    EXPECT_EQ((*model)->device(dn::RunOn::Cpu).at("kind"), "cpu");

    // An address of spaces only names no server.
    for (const char* address : {"   ", "127.0.0.1:9"}) {
        setenv("ZORVA_DENOISE_URL", address, 1);
        const auto beside = dn::default_loader(DATA / "tiny.onnx", description);
        // Cleared before the assertion, which would leave the test on failure and hand the address
        // on to later tests in this process.
        unsetenv("ZORVA_DENOISE_URL");
        ASSERT_TRUE(beside) << beside.error().message;
        EXPECT_EQ((*beside)->device(dn::RunOn::Cpu).contains("remote"), std::string(address) != "   ") << address;
    }

    zorva_test::TempDir dir;
    const auto missing = dn::default_loader(dir / "model.onnx", description);
    ASSERT_FALSE(missing);
    // Just the fixed beginning is compared; the reason after it is left open and printed on
    // failure.
    EXPECT_TRUE(missing.error().message.starts_with("the model could not be loaded: ")) << missing.error().message;
}

}  // namespace
}  // namespace denoise_end_to_end
