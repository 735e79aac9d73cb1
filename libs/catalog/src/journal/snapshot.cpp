#include "zorva/catalog/journal/snapshot.h"

#include <chrono>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "zorva/catalog/journal/files.h"

namespace zorva::catalog::journal {
namespace {

constexpr std::size_t SNAPSHOT_BUFFER = std::size_t{1} << 20;

// The JSON writer's sink over the store's stream: buffers 1 MiB, keeps the first error.
class StreamSink final : public json::Sink {
public:
    explicit StreamSink(store::OutStream& out) : out_(out) { buffer_.reserve(SNAPSHOT_BUFFER); }
    void write(std::string_view bytes) override {
        if (!error_) return;
        if (buffer_.size() + bytes.size() > SNAPSHOT_BUFFER) {
            drain();
            if (!error_) return;
            if (bytes.size() >= SNAPSHOT_BUFFER) {
                error_ = out_.write(bytes);
                return;
            }
        }
        buffer_.append(bytes);
    }
    store::IoResult<void> finish() {
        drain();
        if (!error_) return error_;
        return out_.flush();
    }

private:
    void drain() {
        if (error_ && !buffer_.empty()) error_ = out_.write(buffer_);
        buffer_.clear();
    }
    store::OutStream& out_;
    std::string buffer_;
    store::IoResult<void> error_;
};

void write_pieces(json::Sink& sink, std::uint64_t seq, const Catalog& catalog) {
    sink.write(fmt::format("{{\"format\":\"{}\",\"version\":{},\"seq\":{},\"catalog\":", FORMAT_TAG, FORMAT_VERSION, seq));
    json::write_to(sink, catalog);
    sink.write("}\n");
}

std::string file_error(const json::Error& e) { return fmt::format("{}: {}", SNAP_FILE, e.message); }

}  // namespace

store::IoResult<void> write_snapshot(store::OutStream& out, std::uint64_t seq, const Catalog& catalog,
                                     double& serialize_ms) {
    const auto start = std::chrono::steady_clock::now();
    StreamSink sink(out);
    write_pieces(sink, seq, catalog);
    auto r = sink.finish();
    if (!r) return r;
    serialize_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {};
}

std::string snapshot_text(std::uint64_t seq, const Catalog& catalog) {
    std::string out;
    json::StringSink sink(out);
    write_pieces(sink, seq, catalog);
    return out;
}

std::expected<LoadedSnapshot, CatalogError> read_snapshot(std::string_view bytes) {
    json::TextReader reader;
    auto header = reader.parse<SnapHeader>(bytes);
    if (!header) return std::unexpected(CatalogError::corrupt(file_error(header.error())));
    if (header->format != FORMAT_TAG)
        return std::unexpected(CatalogError::corrupt(
            fmt::format("{}: not a Kelvara Zorva catalog (format {})", SNAP_FILE, json::quoted(header->format))));
    if (header->version > FORMAT_VERSION)
        return std::unexpected(newer(fmt::format("{} is catalog format v{}", SNAP_FILE, header->version)));
    auto body = reader.parse<SnapFile>(bytes);
    if (!body) return std::unexpected(CatalogError::corrupt(file_error(body.error())));
    if (body->seq >= SEQ_LIMIT)
        return std::unexpected(CatalogError::corrupt(fmt::format("{}: seq {} is out of range", SNAP_FILE, body->seq)));
    return LoadedSnapshot{header->version, body->seq, std::move(body->catalog)};
}

CatalogError io(const fsx::IoError& error) { return CatalogError::storage(error.message); }

CatalogError newer(std::string_view text) {
    return CatalogError::newer_version(
        fmt::format("{}; this version reads catalog format v{} and older", text, FORMAT_VERSION));
}

}  // namespace zorva::catalog::journal
