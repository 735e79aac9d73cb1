// bench_develop_raw: our contestant in bench_render's develop contests, run as a child process
// like the other developers. One raw file in, one picture out:
//
//   bench_develop_raw IN OUT.tif
//       the whole photo, default develop, AHD demosaicing, an uncompressed 16-bit sRGB TIFF
//       written by libtiff
//   bench_develop_raw IN OUT.jpg --preview N
//       half-size binned development rendered to N pixels on the long side, an sRGB JPEG
//       (quality 90, 4:2:0)
//
// With --stages FILE, each step's time, the resident set after it (now and at its peak) and
// the large buffers it allocated and held at most go to FILE, one line per step; the render's
// own stages go to standard error (ZORVA_PROFILE).
#include <sys/resource.h>
#include <tiffio.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "raw_source.h"
#include "zorva/base/large_pages_scope.h"
#include "zorva/codecs/encode_jpeg.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/pipeline/render.h"
#include "zorva/sysmem/allocator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident set now, in MiB, from /proc/self/statm.
double rss_now_mib() {
    std::ifstream f("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    f >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

double rss_peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Each step's time, the resident set after it (now and the process's peak so far), and the
// large buffers (pixel planes and images) it allocated and the most of them held inside it.
class Stages {
public:
    explicit Stages(const char* path) : out_(path ? std::fopen(path, "w") : nullptr) {}
    ~Stages() {
        if (out_) std::fclose(out_);
    }
    void mark(const char* name) {
        const auto now = Clock::now();
        const auto large = memory_.restart();
        constexpr double MIB = 1024.0 * 1024.0;
        if (out_)
            std::fprintf(out_, "%-12s %8.1f ms  rss %7.1f MiB  peak %7.1f MiB  large buffers %7.1f MiB, peak %7.1f MiB\n",
                         name, std::chrono::duration<double, std::milli>(now - last_).count(), rss_now_mib(),
                         rss_peak_mib(), static_cast<double>(large.allocated) / MIB, static_cast<double>(large.peak) / MIB);
        last_ = now;
    }

private:
    std::FILE* out_;
    Clock::time_point last_ = Clock::now();
    zorva::pipeline::StepMemory memory_;
};

// An uncompressed 16-bit RGB TIFF written by libtiff straight from the samples, strip by
// strip, with the ICC profile. On a little-endian machine the strips are the samples as they
// lie and go to the file without libtiff's copy, as the export's TIFF encoder writes them.
bool write_tiff16(const char* path, std::span<const std::uint16_t> samples, std::size_t width, std::size_t height,
                  const std::vector<std::uint8_t>& icc) {
    TIFF* t = TIFFOpen(path, "w");
    if (!t) return false;
    constexpr std::uint32_t ROWS = 64;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, ROWS);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
    const std::size_t row = width * 3;
    constexpr bool native = std::endian::native == std::endian::little;
    bool ok = true;
    for (std::size_t y = 0, strip = 0; ok && y < height; y += ROWS, ++strip) {
        const std::size_t rows = std::min<std::size_t>(ROWS, height - y);
        auto* data = const_cast<std::uint16_t*>(samples.data() + y * row);
        const auto size = static_cast<tmsize_t>(rows * row * sizeof(std::uint16_t));
        const auto k = static_cast<std::uint32_t>(strip);
        ok = (native ? TIFFWriteRawStrip(t, k, data, size) : TIFFWriteEncodedStrip(t, k, data, size)) >= 0;
    }
    TIFFClose(t);
    return ok;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "bench_develop_raw: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    namespace pl = zorva::pipeline;
    namespace enc = zorva::codecs::encode;
    // A process that starts as the application's does.
    zorva::sysmem::settle_allocator();
    if (argc < 3) return fail("usage: bench_develop_raw IN OUT [--preview N] [--stages FILE]");
    std::uint64_t preview = 0;
    const char* stages_path = nullptr;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--preview") == 0) preview = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--stages") == 0) stages_path = argv[i + 1];
        else return fail(std::string("unknown option ") + argv[i]);
    }
    Stages stages(stages_path);
    std::vector<std::uint8_t> bytes;
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(argv[1], ec);
        std::ifstream in(argv[1], std::ios::binary);
        if (ec || !in) return fail(std::string("cannot read ") + argv[1]);
        bytes.resize(size);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            return fail(std::string("cannot read ") + argv[1]);
    }
    stages.mark("read");
    auto source = zorva_test::raw_picture(bytes, 2, preview ? 2 : 0, [&](const char* name) { stages.mark(name); });
    if (!source) return fail(source.error());
    bytes = {};

    pl::RenderRequest req;
    req.width = preview ? preview : source->image.width();
    req.height = preview ? preview : source->image.height();
    req.kind = preview ? pl::OutputKind::Rgba8 : pl::OutputKind::Deep16;
    req.exact = !preview;
    req.picture = false;  // the TIFF is written from the deep samples
    const auto settings = std::make_shared<const zorva::develop::settings::DevelopSettings>(
        zorva::develop::settings::DevelopSettings::for_raw(source->info.as_shot_temp, source->info.as_shot_tint));
    // A one-off develop, as an export renders: the source is handed over (worked on in place
    // at full size, else gone once sampled), and the buffers the render frees are given back
    // rather than kept for sizes nothing asks for again.
    pl::Rendered rendered = [&] {
        const zorva::base::KeepNoLargeBuffers once;
        return pl::render_owned(std::move(source->image), source->info, settings, req);
    }();
    stages.mark("render");

    const auto icc = zorva::codecs::icc::write_named(zorva::codecs::space::NamedSpace::Srgb);
    if (!icc) return fail("sRGB profile: " + icc.error().message());
    enc::EncodeMetadata meta;
    meta.icc = std::span<const std::uint8_t>(*icc);
    if (!preview) {
        const auto& samples = std::get<pl::output::SampleBuffer<std::uint16_t>>(rendered.deep->samples);
        if (!write_tiff16(argv[2], samples, rendered.deep->width, rendered.deep->height, *icc))
            return fail(std::string("cannot write ") + argv[2]);
        stages.mark("write");
        return 0;
    }
    const auto file = enc::encode_jpeg(enc::EncodeImage::rgba8(rendered.image), 90, 2, meta);
    if (!file) return fail("encode: " + file.error().message());
    rendered = {};
    stages.mark("encode");
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    out.close();
    stages.mark("write");
    return 0;
}
