// Every library's error answers kind() and message(), and a kind survives the library that
// reports another's failure in its own words.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "heif_test_util.h"
#include "zorva/base/error.h"
#include "zorva/base/system_words.h"
#include "zorva/catalog/catalog_error.h"
#include "zorva/catalog/error.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/display.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/denoise_core/run/run.h"
#include "zorva/develop/document.h"
#include "zorva/develop/segmask.h"
#include "zorva/faces/hash.h"
#include "zorva/faces/net/error.h"
#include "zorva/faces/onnx/probe.h"
#include "zorva/faces/onnx/source.h"
#include "zorva/fetch/download.h"
#include "zorva/fetch/http/url.h"
#include "zorva/fsx/io_error.h"
#include "zorva/heif/decode.h"
#include "zorva/json/error.h"
#include "zorva/lensdb/lensdb.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/meta/focus_read.h"
#include "zorva/meta/gpx.h"
#include "zorva/meta/xml.h"
#include "zorva/meta/xmp_tree.h"
#include "zorva/raster/image.h"
#include "zorva/raster/resample.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/sparse.h"
#include "zorva/tiff/tiff.h"

namespace {

using zorva::base::ErrorKind;
namespace ht = zorva::heif::test;

// One shape for the errors of all the libraries, so that a single table can compare them. The
// message is an owned string because the error it came from is usually gone by the time it is
// checked.
struct Seen {
    ErrorKind kind;
    std::string message;
};

// The concept does part of the testing: an error type that doesn't satisfy it stops the build
// here, before any row runs.
template <zorva::base::LibraryError E>
Seen seen(const E& e) {
    // The copy is needed. Many rows pass a temporary error, which dies at the end of the row's
    // function, and a view into its text would be left dangling.
    return {e.kind(), std::string(e.message())};
}

// For calls that really run and must fail. An unexpected success is recorded as a test failure,
// then answered with a made-up Internal error.
template <class T, class E>
Seen failure(const std::expected<T, E>& r) {
    EXPECT_FALSE(r.has_value());
    // EXPECT_FALSE doesn't leave the function, and reading error() from a result that holds a
    // value is undefined. No row expects Internal, so the row fails by its name as well, and the
    // rest of the table still runs.
    if (r) return {ErrorKind::Internal, "(no error)"};
    return seen(r.error());
}

// A HEIF grid of nine 512 x 512 tiles shown as 1000 x 1000: the shown size passes a
// 1,000,000-pixel limit, the coded pictures do not.
std::vector<std::uint8_t> heif_grid_over_its_tiles_limit() {
    ht::TestFile f;
    // Three rows by three columns, shown as 1000 x 1000. That is exactly 1,000,000 pixels, which
    // is at the limit but not over it.
    f.items.push_back(ht::TestItem{1, "grid", ht::grid_data(3, 3, 1000, 1000), {ht::ispe(1000, 1000)}, true, {}});
    ht::TestRef dimg{"dimg", 1, {}};
    // Ids 2 to 10, one for each of the nine tiles; 1 is the grid itself. Together they hold 9 x
    // 512 x 512 = 2,359,296 pixels, the number in the expected messages.
    for (std::uint32_t id = 2; id < 11; ++id) {
        ht::SpsFields sps;
        sps.width = sps.height = 512;
        // Four bytes, then filler up to 64 in all. It is no real picture and needn't be: the tests
        // expect the refusal to be about the pixel count, so the limit has to be noticed before
        // the tiles' data is found to be unusable.
        std::vector<std::uint8_t> junk{0, 0, 0, 60};
        junk.resize(64, 0x5a);
        f.items.push_back(ht::TestItem{id, "hvc1", junk, {ht::hvcc(1, 8, {ht::sps_nal(sps)}), ht::ispe(512, 512)}, false, {}});
        dimg.to.push_back(id);
    }
    // Added only after the loop, because push_back stores a copy; added earlier, the grid would
    // refer to no tiles.
    f.refs.push_back(dimg);
    return ht::build(f);
}

// What a row expects, and a function that makes the error. The function runs when the row is
// checked, not while the table is built, and name says which row a failure belongs to.
struct Row {
    const char* name;
    std::function<Seen()> error;
    ErrorKind kind;
    std::string message;
};

TEST(ErrorKinds, EveryLibraryAnswersKindAndMessage) {
    namespace codecs = zorva::codecs;
    // Twelve bytes that several readers are given. The same input is Malformed as a TIFF or an ICC
    // profile, Corrupt as lossless JPEG, and Unsupported as a raw file or as an image of unknown
    // format: the kind depends on what the reader was asked to read. Rows capture it by reference,
    // so it must outlive the table.
    const std::vector<std::uint8_t> not_an_image{'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0};
    // Rows that use failure() run a real operation; rows that use seen() build the error directly,
    // for conditions that are hard to bring about, such as a full disk or lack of memory. Messages
    // are compared in full, so a changed word in a library, or a system text that differs from the
    // one given here, fails its row.
    const std::vector<Row> rows = {
        {"tiff_bad_header", [&] { return failure(zorva::tiff::Tiff::parse(not_an_image)); }, ErrorKind::Malformed,
         "not a TIFF stream (bad header)"},
        {"faces_probe_empty",
         [] {
             // Gives the empty span a real address, so that the source has no bytes without its
             // pointer being null.
             const std::uint8_t none = 0;
             zorva::faces::onnx::MemorySource empty(std::span(&none, 0));
             return failure(zorva::faces::onnx::probe_reader(empty));
         },
         ErrorKind::Malformed, "not an ONNX model: the file is empty"},
        {"faces_hash_missing", [] { return failure(zorva::faces::hash::sha256_file("/nonexistent/model.onnx")); },
         ErrorKind::NotFound, "could not read the model: No such file or directory"},
        {"faces_net_unsupported", [] { return seen(zorva::faces::net::unsupported("the operator `X`").error()); },
         ErrorKind::Unsupported, "this model uses something the built-in runtime does not support: the operator `X`"},
        {"faces_net_shape", [] { return seen(zorva::faces::net::shape_err("no input").error()); }, ErrorKind::Malformed,
         "the model does not fit together: no input"},
        {"denoise_product_missing",
         [] { return failure(zorva::denoise_core::product::read_header_at("/nonexistent/photo.bndn")); }, ErrorKind::NotFound,
         "the denoised picture could not be read or written: No such file or directory"},
        {"denoise_product_memory", [] { return seen(zorva::denoise_core::product::ProductError::no_memory()); },
         ErrorKind::TooLarge, "not a usable denoised picture: not enough memory for the denoised picture"},
        {"denoise_run_cancelled", [] { return seen(zorva::denoise_core::run::Error::cancelled()); }, ErrorKind::Cancelled,
         "cancelled"},
        {"denoise_run_output", [] { return seen(zorva::denoise_core::run::Error::output("numbers that are not finite")); },
         ErrorKind::Malformed, "the model gave numbers that are not finite"},
        {"fetch_url_port", [] { return failure(zorva::fetch::http::Url::parse("https://h:0/")); }, ErrorKind::Invalid,
         "unusable URL: bad port"},
        {"fetch_digest_missing", [] { return failure(zorva::fetch::sha256_file("/nonexistent/model.bin")); },
         ErrorKind::NotFound, "/nonexistent/model.bin: No such file or directory"},
        {"tiff_limit", [] { return seen(zorva::tiff::TiffError::limit("IFD count")); }, ErrorKind::TooLarge,
         "resource limit exceeded: IFD count"},
        {"json_missing_field", [] { return seen(zorva::json::missing_field("x")); }, ErrorKind::Malformed,
         "missing field `x`"},
        {"raster_size", [] { return failure(zorva::raster::Image<float>::try_zeroed(std::size_t{1} << 20, std::size_t{1} << 20)); },
         ErrorKind::TooLarge, "image: size 1048576x1048576 exceeds the limit of 2147483648 pixels"},
        {"raster_cancelled_resize",
         [] {
             // Set before the call, so the result doesn't depend on timing. The sizes are ordinary
             // ones, which leaves cancellation as the only reason to fail.
             const zorva::base::CancelFlag cancel{true};
             return failure(zorva::raster::try_resize(zorva::raster::Image<float>::zeroed(64, 64), 32, 32,
                                                      zorva::raster::ResampleFilter::Box, &cancel));
         },
         ErrorKind::Cancelled, "resize: cancelled"},
        {"fsx_not_found", [] { return seen(zorva::fsx::IoError::from_errno(ENOENT, "a.jpg")); }, ErrorKind::NotFound,
         "a.jpg: No such file or directory (os error 2)"},
        {"fsx_not_a_folder", [] { return seen(zorva::fsx::IoError::from_errno(ENOTDIR, "a.jpg/b")); },
         ErrorKind::NotFound, "a.jpg/b: Not a directory (os error 20)"},
        {"fsx_out_of_memory", [] { return seen(zorva::fsx::IoError::from_errno(ENOMEM, "a.jpg")); }, ErrorKind::TooLarge,
         "a.jpg: Cannot allocate memory (os error 12)"},
        {"heif_too_large", [] { return seen(zorva::heif::Error::too_large("image would be 9 pixels")); },
         ErrorKind::TooLarge, "image would be 9 pixels"},
        {"heif_facility_truncated", [] { return seen(zorva::heif::FacilityError::truncated("box `ftyp`")); },
         ErrorKind::Malformed, "truncated file: ran out of bytes reading box `ftyp`"},
        {"ljpeg_no_soi", [&] { return failure(zorva::ljpeg::decode(not_an_image, 1 << 20)); }, ErrorKind::Corrupt,
         "corrupt raw data: lossless JPEG: missing SOI"},
        {"raw_not_raw", [&] { return failure(zorva::raw::decode_with(not_an_image, false)); }, ErrorKind::Unsupported,
         "not a recognised raw file"},
        {"raw_plan", [] { return seen(zorva::raw::sparse::PlanError("file too short")); }, ErrorKind::Unsupported,
         "file too short"},
        {"meta_xml", [] { return seen(zorva::meta::xml::Error("unclosed tag at byte 12", 12)); }, ErrorKind::Malformed,
         "unclosed tag at byte 12"},
        {"meta_xmp_too_large", [] { return seen(zorva::meta::xmp::XmpError::too_large()); }, ErrorKind::TooLarge,
         "XMP packet too deeply nested or too large"},
        {"meta_gpx", [] { return seen(zorva::meta::gpx::GpxError::not_gpx()); }, ErrorKind::Unsupported,
         "not a GPX file (no <gpx> element)"},
        {"meta_focus_budget", [] { return seen(zorva::meta::focus_read::IoError::budget()); }, ErrorKind::TooLarge,
         "focus data larger than a header"},
        {"develop_refusal", [] { return seen(zorva::develop::settings::Error("No new mask can be added")); },
         ErrorKind::Invalid, "No new mask can be added"},
        {"develop_segmask", [] { return seen(zorva::develop::segmask::DecodeError("segmentation data is not Base64 text")); },
         ErrorKind::Corrupt, "segmentation data is not Base64 text"},
        {"catalog_no_such_photo", [] { return seen(zorva::catalog::CatalogError::no_such_photo(zorva::catalog::model::PhotoId{12})); },
         ErrorKind::NotFound, "no such photo PhotoId(12)"},
        {"catalog_storage", [] { return seen(zorva::catalog::CatalogError::storage("disk full")); }, ErrorKind::Io,
         "catalog storage: disk full"},
        {"catalog_plain", [] { return seen(zorva::catalog::Error("empty file name")); }, ErrorKind::Invalid,
         "empty file name"},
        {"catalog_lock", [] { return seen(zorva::catalog::lock::LockError(std::nullopt)); }, ErrorKind::Io,
         "This library is already open in another Kelvara Zorva program. Close it there first."},
        {"lensdb_missing_folder",
         [] { return failure(zorva::lensdb::LensDb::load_dir("/nonexistent-zorva-folder/lenses")); },
         ErrorKind::NotFound, "lens database: /nonexistent-zorva-folder/lenses: No such file or directory"},
        {"lensdb_not_a_database", [] { return failure(zorva::lensdb::LensDb::parse("<lenses/>")); },
         ErrorKind::Malformed, "lens database: invalid XML: no <lensdatabase> element"},
        {"lensdb_too_deep",
         [] {
             // Forty open elements inside the root, none of them closed. The row expects TooLarge,
             // so the depth has to be refused before the missing end tags are reported as
             // malformed XML.
             std::string nested;
             for (int i = 0; i < 40; ++i) nested += "<e>";
             return failure(zorva::lensdb::LensDb::parse("<lensdatabase>" + nested));
         },
         ErrorKind::TooLarge, "lens database: file too large or too deeply nested"},
        {"lensdb_io", [] { return seen(zorva::lensdb::Error::from_errno(EACCES, "Permission denied")); }, ErrorKind::Io,
         "lens database: Permission denied"},
        {"lensdb_out_of_memory", [] { return seen(zorva::lensdb::Error::from_errno(ENOMEM, "Cannot allocate memory")); },
         ErrorKind::TooLarge, "lens database: Cannot allocate memory"},
        {"codecs_unrecognised", [&] { return failure(codecs::decode(not_an_image, codecs::DecodeOptions{})); },
         ErrorKind::Unsupported, "unrecognised image format"},
        {"codecs_colour", [&] { return failure(codecs::display::DisplayProfile::from_icc(not_an_image)); },
         ErrorKind::Malformed, "not a valid ICC profile"},
        {"codecs_cancelled",
         [&] {
             // Without the flag these bytes give Unsupported, as the codecs_unrecognised row
             // shows. Getting Cancelled instead means that the flag is looked at before the format
             // is judged.
             const zorva::base::CancelFlag cancel{true};
             codecs::DecodeOptions options;
             options.cancel = &cancel;
             return failure(codecs::decode(not_an_image, options));
         },
         ErrorKind::Cancelled, "cancelled"},
        {"codecs_reports_heifs_too_large",
         [] {
             codecs::DecodeOptions options;
             // Equal to the shown size, so only the total of the coded tiles goes over it. The
             // message is wrapped as malformed Heif data, yet the kind must remain TooLarge.
             options.max_pixels = 1000000;
             return failure(codecs::decode(heif_grid_over_its_tiles_limit(), options));
         },
         ErrorKind::TooLarge, "malformed Heif data: the coded pictures hold 2359296 pixels, over the 1000000-pixel limit"},
    };
    for (const Row& r : rows) {
        const Seen s = r.error();
        // Names are compared rather than the enum values, so that a failure prints something
        // readable.
        EXPECT_EQ(zorva::base::kind_name(s.kind), zorva::base::kind_name(r.kind)) << r.name;
        EXPECT_EQ(s.message, r.message) << r.name;
    }
}

// The row codecs_reports_heifs_too_large checks what this failure looks like from outside; here
// the cause kept inside it is checked too.
TEST(ErrorKinds, CodecsKeepsTheCauseOfAnotherLibrarysFailure) {
    zorva::codecs::DecodeOptions options;
    options.max_pixels = 1000000;
    const auto d = zorva::codecs::decode(heif_grid_over_its_tiles_limit(), options);
    // Both assertions stop the test, since the lines after them read the error and then
    // dereference its cause.
    ASSERT_FALSE(d);
    ASSERT_TRUE(d.error().cause());
    EXPECT_EQ(d.error().cause()->kind, ErrorKind::TooLarge);
    // The cause has the HEIF library's own words, without the "malformed Heif data: " that codecs
    // puts in front.
    EXPECT_EQ(d.error().cause()->message, "the coded pictures hold 2359296 pixels, over the 1000000-pixel limit");
    // The error's type and its kind are separate answers: this one is a Malformed by type, while
    // the table above expects TooLarge from its kind(). Code that wants to know why something
    // failed has to ask for the kind.
    EXPECT_TRUE(d.error().is<zorva::codecs::Error::Malformed>());
}

// A system error number as the library reporting it names its kind, and as the user reads it:
// why, and what to do; numbers of one kind may read differently (a full disk, a read-only one).
TEST(ErrorKinds, SystemErrorsHaveAKindAndWordsForTheUser) {
    struct SystemRow {
        int err;
        ErrorKind kind;
        std::string_view why;
    };
    // Kind and words are looked up separately. ENOENT and ENOTDIR share NotFound but read
    // differently, while EACCES and EPERM agree in both.
    const SystemRow rows[] = {
        {EACCES, ErrorKind::Io, "permission was refused"},
        {EPERM, ErrorKind::Io, "permission was refused"},
        {EROFS, ErrorKind::Io, "its disk is read-only"},
        {ENOSPC, ErrorKind::Io, "the disk is full"},
        {ENOENT, ErrorKind::NotFound, "it isn't there any more"},
        {ENOTDIR, ErrorKind::NotFound, "a part of its path isn't a folder"},
        {EEXIST, ErrorKind::Io, "something of that name is already there"},
        {EXDEV, ErrorKind::Io, "it is on another disk"},
        {EIO, ErrorKind::Io, "the disk reported an error"},
        {ENOMEM, ErrorKind::TooLarge, "there isn't enough memory"},
        {EOPNOTSUPP, ErrorKind::Unsupported, "its disk doesn't support this"},
        {ENOTCONN, ErrorKind::Io, "its disk or server isn't available"},
    };
    for (const SystemRow& r : rows) {
        EXPECT_EQ(zorva::base::kind_name(zorva::base::kind_of_errno(r.err)), zorva::base::kind_name(r.kind)) << r.err;
        EXPECT_EQ(zorva::base::system_words(r.err).why, r.why) << r.err;
    }
    // Every number, and none, says why and what to do.
    for (int err = 0; err < 134; ++err) {
        const auto words = zorva::base::system_words(err);
        EXPECT_FALSE(words.why.empty()) << err;
        // An empty remedy fails this as well, as it can't end with a full stop. The reasons in the
        // table above have none, being parts of a sentence.
        EXPECT_TRUE(words.remedy.ends_with(".")) << err << ": " << words.remedy;
    }
    // With no number at all there is still a reason to show, and its wording is fixed here.
    EXPECT_EQ(zorva::base::system_words(std::nullopt).why, "the system refused it");
}

}  // namespace
