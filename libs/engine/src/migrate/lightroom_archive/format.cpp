/*
 * Writes an imported Lightroom catalog as a plain header followed by one zlib stream of JSON. Text
 * flows from json::Writer into CompressingSink, which gathers it into pieces, then through
 * ZlibWriter, which deflates it, and BoundedWriter, which passes it to the output stream.
 * ARCHIVE_LIMIT is applied twice, to the text before compression and to the bytes written.
 * write_archive must flush the sink before it finishes the stream, or the last piece of text would
 * be lost.
 */
#include <zlib.h>

#include <optional>
#include <string>

#include "zorva/engine/migrate/lightroom_archive.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/json/writer.h"

namespace zorva::engine::lightroom_archive {

namespace {

// Size of the output buffer that each deflate call fills.
constexpr std::size_t COMPRESS_PASS = 16'384;
// JSON text is handed to the compressor in pieces of this size rather than token by token.
constexpr std::size_t TEXT_PIECE = 16'384;

IoError archive_error(std::string message) { return IoError::make(fsx::IoKind::Other, std::move(message)); }

// Written as a subtraction so that count + more cannot overflow; the first test keeps the
// subtraction from wrapping. With a limit of 100 and a count of 90, 10 more pass and 11 do not.
bool past_limit(std::uint64_t count, std::size_t more) {
    return more > ARCHIVE_LIMIT || count > ARCHIVE_LIMIT - more;
}

std::string zlib_status_name(int status) {
    switch (status) {
        case Z_OK: return "Z_OK";
        case Z_STREAM_END: return "Z_STREAM_END";
        case Z_NEED_DICT: return "Z_NEED_DICT";
        case Z_ERRNO: return "Z_ERRNO";
        case Z_STREAM_ERROR: return "Z_STREAM_ERROR";
        case Z_DATA_ERROR: return "Z_DATA_ERROR";
        case Z_MEM_ERROR: return "Z_MEM_ERROR";
        case Z_BUF_ERROR: return "Z_BUF_ERROR";
        case Z_VERSION_ERROR: return "Z_VERSION_ERROR";
        default: return std::to_string(status);
    }
}

// The JSON writer's sink: text gathered into pieces for the compressor; the first failure is
// kept and everything after it dropped.
class CompressingSink final : public json::Sink {
public:
    explicit CompressingSink(ZlibWriter& z) : z_(z) { piece_.reserve(TEXT_PIECE); }
    void write(std::string_view bytes) override {
        if (failed_) return;
        // Bytes are appended whole, so a long string can make a piece larger than TEXT_PIECE. The
        // result of flush() is not needed here: a failure stays in failed_ and the next explicit
        // flush returns it.
        piece_.append(bytes);
        if (piece_.size() >= TEXT_PIECE) flush();
    }
    // Also the way to ask for the kept failure: with nothing gathered it still returns the first
    // error, and does so on every later call.
    IoResult<void> flush() {
        if (!failed_ && !piece_.empty()) {
            if (auto done = z_.write_all(piece_); !done) failed_ = std::move(done.error());
            piece_.clear();
        }
        if (failed_) return std::unexpected(*failed_);
        return {};
    }

private:
    ZlibWriter& z_;
    std::string piece_;
    std::optional<IoError> failed_;
};

// Writes a row as an object with the column names as keys. A value that is neither integer, double
// nor text becomes null, so the key is still there.
void write_row(json::Writer& w, const foreign::catalog_rows::CatalogRow& row) {
    w.begin_object();
    row.for_each([&](std::string_view name, const foreign::catalog_rows::RowValue& value) {
        w.key(name);
        if (const auto* i = std::get_if<std::int64_t>(&value)) w.i64(*i);
        else if (const auto* d = std::get_if<double>(&value)) w.f64(*d);
        else if (const auto* t = std::get_if<std::string_view>(&value)) w.string(*t);
        else w.null();
    });
    w.end_object();
}

void write_rows(json::Writer& w, const std::vector<foreign::catalog_rows::CatalogRow>& rows) {
    w.begin_array();
    for (const auto& row : rows) write_row(w, row);
    w.end_array();
}

void write_texts(json::Writer& w, const std::vector<std::string>& texts) {
    w.begin_array();
    for (const auto& t : texts) w.string(t);
    w.end_array();
}

}  // namespace

// The limit is checked before writing, so a refused block leaves nothing of itself in the output.
// An interrupted write is tried again with the same bytes, and the count grows only after success.
IoResult<void> BoundedWriter::write_all(std::string_view bytes) {
    if (past_limit(count_, bytes.size())) return std::unexpected(archive_error(std::string(TOO_LARGE)));
    while (true) {
        auto done = sink_.write(bytes);
        if (done) break;
        if (done.error().reason() != fsx::IoKind::Interrupted) return done;
    }
    count_ += bytes.size();
    return {};
}

// make_unique zeroes the stream, which deflateInit2 relies on: null allocator fields select zlib's
// own allocator. A constructor cannot return the failure, so it is kept in ready_ and reported by
// run().
ZlibWriter::ZlibWriter(BoundedWriter& out) : out_(out), stream_(std::make_unique<z_stream_s>()) {
    ready_ = deflateInit2(stream_.get(), 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

ZlibWriter::~ZlibWriter() {
    // deflateEnd may only follow a successful init.
    if (ready_) deflateEnd(stream_.get());
}

// Counts text before compression, so text that compresses very well still meets the limit. Empty
// input returns early, as a deflate call without input could make no progress and would be
// reported as an error.
IoResult<void> ZlibWriter::write_all(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (past_limit(count_, bytes.size())) return std::unexpected(archive_error(std::string(TOO_LARGE)));
    while (true) {
        auto done = run(bytes, Z_NO_FLUSH);
        if (done) break;
        if (done.error().reason() != fsx::IoKind::Interrupted) return done;
    }
    count_ += bytes.size();
    return {};
}

// Must come once, after the last write_all: it drains what deflate still holds and writes the end
// of the stream.
IoResult<void> ZlibWriter::finish() { return run({}, Z_FINISH); }

// Feeds the input to deflate and passes on each buffer of output, until the input is used up or,
// with Z_FINISH, until the stream ends.
IoResult<void> ZlibWriter::run(std::string_view input, int flush) {
    if (!ready_) return std::unexpected(archive_error("compression failed: " + zlib_status_name(Z_STREAM_ERROR)));
    unsigned char out[COMPRESS_PASS];
    z_stream& z = *stream_;
    while (true) {
        const auto given = static_cast<uInt>(input.size());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z.avail_in = given;
        z.next_out = out;
        z.avail_out = sizeof out;
        const int status = deflate(&z, flush);
        const std::size_t produced = sizeof out - z.avail_out;
        // Output is passed on before the status is looked at, so the last bytes that come with
        // Z_STREAM_END are written too.
        if (produced != 0)
            if (auto written = out_.write_all({reinterpret_cast<const char*>(out), produced}); !written) return written;
        if (status == Z_STREAM_ERROR || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_VERSION_ERROR ||
            status == Z_ERRNO)
            return std::unexpected(archive_error("compression failed: " + zlib_status_name(status)));
        if (status == Z_STREAM_END) return {};
        if (status != Z_OK)
            return std::unexpected(archive_error("unsupported compressor status: " + zlib_status_name(status)));
        if (z.avail_in > given) return std::unexpected(archive_error("invalid compressor progress"));
        const std::size_t consumed = given - z.avail_in;
        // Without a flush, using up the input is enough. Deflate may keep output back, and it
        // comes out with a later call or in finish().
        if (flush == Z_NO_FLUSH && consumed == input.size()) return {};
        // Guards against looping forever on a call that neither reads nor writes.
        if (consumed == 0 && produced == 0) return std::unexpected(archive_error("compressor made no progress"));
        input.remove_prefix(consumed);
    }
}

IoResult<void> write_archive(catalog::store::OutStream& sink, const lightroom_catalog::CatalogImport& import) {
    BoundedWriter bounded(sink);
    // The header goes straight to the bounded writer: it stays uncompressed but counts towards the
    // size limit.
    if (auto header = bounded.write_all({ARCHIVE_HEADER.data(), ARCHIVE_HEADER.size()}); !header) return header;
    ZlibWriter z(bounded);
    CompressingSink text(z);
    json::Writer w(text);
    w.begin_object();
    w.key("version");
    w.u64(1);
    w.key("source");
    w.string(import.catalog_path);
    w.key("photos");
    w.begin_array();
    for (const auto& p : import.photos) {
        w.begin_object();
        w.key("source_id");
        w.i64(p.id_local);
        w.key("uuid");
        w.string(p.id_global);
        w.key("path");
        w.string(p.original_path);
        w.key("image");
        // The image, history and snapshot rows are written with whatever columns they hold, so
        // their keys follow the catalog rather than a fixed list.
        write_row(w, p.image);
        w.key("settings");
        w.string(p.develop_settings);
        w.key("xmp");
        w.string(p.xmp);
        w.key("keywords");
        write_texts(w, p.keywords);
        w.key("history");
        write_rows(w, p.history);
        w.key("snapshots");
        write_rows(w, p.snapshots);
        w.end_object();
        // Stop compressing a catalog that is already too large.
        if (auto flushed = text.flush(); !flushed) return flushed;
    }
    w.end_array();
    w.key("collections");
    write_rows(w, import.collections);
    w.key("members");
    write_rows(w, import.collection_images);
    w.key("collection_content");
    write_rows(w, import.collection_contents);
    w.key("warnings");
    write_texts(w, import.warnings);
    w.end_object();
    // Sends the last, partly filled piece and brings up any failure the sink has kept since the
    // previous flush. Only then may the stream be closed.
    if (auto flushed = text.flush(); !flushed) return flushed;
    return z.finish();
}

}  // namespace zorva::engine::lightroom_archive
