#include "zorva/catalog/journal/snapshot.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/photo_workers.h"
#include "zorva/base/large_pages.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/journal/files.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::catalog::journal {
namespace {

constexpr std::size_t SNAPSHOT_BUFFER = std::size_t{1} << 20;
constexpr std::array<std::string_view, 2> PHOTOS_PATH = {"catalog", "photos"};
// The records stand one below the photos object, itself below the root and "catalog".
constexpr int RECORD_DEPTH = static_cast<int>(PHOTOS_PATH.size()) + 2;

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

std::string file_error(const json::Error& e) { return fmt::format("{}: {}", SNAP_FILE, e.message()); }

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

namespace {

// Both records of the two reading passes at once.
struct Whole {
    SnapHeader header;
    SnapFile body;
};

constexpr std::array<std::string_view, 4> WHOLE_KEYS = {"format", "version", "seq", "catalog"};

json::Result<void> read_whole(json::Source& s, Whole& out) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != json::Kind::Object) return json::fail(json::Error{"not an object"});
    std::bitset<WHOLE_KEYS.size()> seen;
    auto r = s.for_each_field([&](std::string_view key, json::Source& value) -> json::Result<void> {
        const auto i = static_cast<std::size_t>(std::find(WHOLE_KEYS.begin(), WHOLE_KEYS.end(), key) - WHOLE_KEYS.begin());
        if (i == WHOLE_KEYS.size()) return {};
        if (seen[i]) return json::fail(json::duplicate_field(key));
        seen[i] = true;
        switch (i) {
            case 0: return json::Codec<std::string>::read(value, out.header.format);
            case 1: return json::Codec<std::uint32_t>::read(value, out.header.version);
            case 2: return json::Codec<std::uint64_t>::read(value, out.body.seq);
            default: return json::Codec<Catalog>::read(value, out.body.catalog);
        }
    });
    if (!r) return r;
    if (!seen.all()) return json::fail(json::Error{"a key is missing"});
    return {};
}


// A header that passes the format tag and the version, or why not.
std::optional<CatalogError> header_problem(const SnapHeader& header) {
    if (header.format != FORMAT_TAG)
        return CatalogError::corrupt(
            fmt::format("{}: not a Kelvara Zorva catalog (format {})", SNAP_FILE, json::quoted(header.format)));
    if (header.version > FORMAT_VERSION) return newer(fmt::format("{} is catalog format v{}", SNAP_FILE, header.version));
    return std::nullopt;
}

std::expected<LoadedSnapshot, CatalogError> loaded(std::uint32_t version, SnapFile& body) {
    if (body.seq >= SEQ_LIMIT)
        return std::unexpected(CatalogError::corrupt(fmt::format("{}: seq {} is out of range", SNAP_FILE, body.seq)));
    return LoadedSnapshot{version, body.seq, std::move(body.catalog)};
}

// The header pass, the checks between the passes, the body pass and the number check.
std::expected<LoadedSnapshot, CatalogError> read_in_two_passes(std::string_view bytes) {
    json::TextReader reader;
    auto header = reader.parse<SnapHeader>(bytes);
    if (!header) return std::unexpected(CatalogError::corrupt(file_error(header.error())));
    if (auto problem = header_problem(*header)) return std::unexpected(std::move(*problem));
    auto body = reader.parse<SnapFile>(bytes);
    if (!body) return std::unexpected(CatalogError::corrupt(file_error(body.error())));
    return loaded(header->version, *body);
}

}  // namespace

// One pass reads what both passes read, the photo records on worker threads. When it
// succeeds, each pass alone would have succeeded with the same values, so the checks
// decide as after the two passes; when it fails, the two passes run to give the exact
// error. A failing snapshot is rare; a large one is read once.
//
// The photo records are first taken out of the text by a plain scan, in pieces on the
// worker pool, each record read as its piece's scan takes it out; the one pass then reads
// a small text, and the workers read any record left unread. A snapshot the scan can't
// outline is read whole, each record's text taken as the pass meets it.
std::expected<LoadedSnapshot, CatalogError> read_snapshot(store::HeldBytes bytes, SnapshotReading how) {
    const std::string_view text = bytes.text();
    const std::size_t threads = how.threads != 0 ? how.threads : base::concurrency();
    EarlyPhotos early(RECORD_DEPTH);
    auto outline = json::outline(text, PHOTOS_PATH, threads, &early);
    // Both texts are read where they stand: the holes are checked by where they are met.
    std::string_view read_text = text;
    if (outline) {
        const std::size_t rest = outline->rest.size();
        outline->rest.resize(rest + json::TEXT_PADDING);
        read_text = std::string_view(outline->rest.data(), rest);
    }
    PhotoWorkers workers(threads, how.min_parallel, outline ? &*outline : nullptr,
                         outline ? early.in_order(*outline) : std::vector<PhotoPtr>{}, early.depth());
    Whole whole;
    json::TextReader reader;
    auto r = reader.read(read_text, [&](json::Source& s) { return read_whole(s, whole); }, &workers, true);
    if (!r) return read_in_two_passes(text);
    if (auto problem = header_problem(whole.header)) return std::unexpected(std::move(*problem));
    auto done = loaded(whole.header.version, whole.body);
    // Nothing read views the text any longer.
    bytes.release();
    return done;
}

namespace {

// A stretch's buffer is given back as it was mapped.
struct Unmap {
    std::size_t bytes = 0;
    void operator()(char* p) const noexcept { base::unmap_sparse(p, bytes); }
};

// The stretch of the snapshot at hand, with the parser's padding after it. The next one is
// read on a thread of its own while this one is scanned, into a second buffer with room
// before it for the unfinished record the scan leaves. Each buffer is made with room for a
// whole window at once: its pages are taken only as they are filled, so that a small file
// still costs little, and buffers made again larger as the stretches grow would leave holes
// among the records in the heap.
class Stretch {
public:
    // `window`: the longest stretch read at once, records longer than it aside.
    Stretch(store::InStream& in, std::size_t window) : in_(in), least_(GAP + window + json::TEXT_PADDING) {}
    ~Stretch() {
        if (ahead_.joinable()) ahead_.join();
    }
    Stretch(const Stretch&) = delete;
    Stretch& operator=(const Stretch&) = delete;

    // Starts reading up to `want` bytes more, to be taken by the next refill.
    void read_ahead(std::size_t want) {
        if (ended_ || ahead_.joinable()) return;
        spare_.hold(GAP + want + json::TEXT_PADDING, least_);
        ahead_got_ = 0;
        ahead_ended_ = false;
        ahead_error_.reset();
        try {
            ahead_ = std::thread([this, want] { read_into_spare(want); });
        } catch (const std::system_error&) {
            // No thread to spare: the next refill reads it all.
        }
    }

    // Keeps the bytes from `from` on and reads more until `want` are held or the file ends.
    store::IoResult<void> refill(std::size_t from, std::size_t want) {
        if (ahead_.joinable()) {
            ahead_.join();
            if (ahead_error_) return std::unexpected(std::move(*ahead_error_));
            const std::size_t tail = size_ - from;
            if (tail <= GAP) {
                if (tail != 0) std::memcpy(spare_.data.get() + GAP - tail, now_.data.get() + start_ + from, tail);
                std::swap(now_, spare_);
                start_ = GAP - tail;
            } else {
                // A record longer than the room before the next stretch: put together apart.
                Buffer joined;
                joined.hold(tail + ahead_got_ + json::TEXT_PADDING, 0);
                std::memcpy(joined.data.get(), now_.data.get() + start_ + from, tail);
                std::memcpy(joined.data.get() + tail, spare_.data.get() + GAP, ahead_got_);
                now_ = std::move(joined);
                start_ = 0;
            }
            size_ = tail + ahead_got_;
            ended_ = ahead_ended_;
            from = 0;
        }
        if (from != 0) {
            std::memmove(now_.data.get(), now_.data.get() + start_ + from, size_ - from);
            size_ -= from;
            start_ = 0;
        }
        while (size_ < want && !ended_) {
            const std::size_t ask = std::min(want - size_, std::max(FIRST_READ, size_));
            if (start_ + size_ + ask + json::TEXT_PADDING > now_.room) grow(size_ + ask + json::TEXT_PADDING);
            auto n = in_.read(now_.data.get() + start_ + size_, ask);
            if (!n) return std::unexpected(std::move(n.error()));
            if (*n == 0) ended_ = true;
            size_ += *n;
        }
        if (start_ + size_ + json::TEXT_PADDING > now_.room) grow(size_ + json::TEXT_PADDING);
        std::memset(now_.data.get() + start_ + size_, 0, json::TEXT_PADDING);
        return {};
    }
    std::string_view text() const { return {now_.data.get() + start_, size_}; }
    bool ended() const { return ended_; }

private:
    static constexpr std::size_t FIRST_READ = std::size_t{64} << 10;
    static constexpr std::size_t GAP = std::size_t{1} << 20;

    // Mapped on its own with huge pages offered: a window is tens of megabytes, whose 4 KiB
    // pages cost a fault each as they are first read into and a while to give back at the end
    // (a small file takes a huge page or two, for the open's time).
    struct Buffer {
        std::unique_ptr<char[], Unmap> data;
        std::size_t room = 0;
        // At least `size` bytes, what it held not kept.
        void hold(std::size_t size, std::size_t least) {
            if (room >= size) return;
            size = std::max(size, least);
            data.reset();
            void* p = base::map_sparse(size);
            if (!p) throw std::bad_alloc();
            base::advise_huge_pages(p, size);
            data = std::unique_ptr<char[], Unmap>(static_cast<char*>(p), Unmap{size});
            room = size;
        }
    };

    void read_into_spare(std::size_t want) {
        while (ahead_got_ < want) {
            auto n = in_.read(spare_.data.get() + GAP + ahead_got_, want - ahead_got_);
            if (!n) {
                ahead_error_ = std::move(n.error());
                return;
            }
            if (*n == 0) {
                ahead_ended_ = true;
                return;
            }
            ahead_got_ += *n;
        }
    }

    // The stretch at hand moved to the start of a buffer of `size` bytes.
    void grow(std::size_t size) {
        Buffer grown;
        grown.hold(size, least_);
        if (size_ != 0) std::memcpy(grown.data.get(), now_.data.get() + start_, size_);
        now_ = std::move(grown);
        start_ = 0;
    }

    store::InStream& in_;
    std::size_t least_;
    Buffer now_, spare_;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
    // The read ahead and what it found.
    std::thread ahead_;
    std::size_t ahead_got_ = 0;
    bool ahead_ended_ = false;
    std::optional<fsx::IoError> ahead_error_;
};

// The outline of a streamed snapshot, with every record read as its stretch is scanned;
// none when the stream cannot be followed or a record was not read.
struct Streamed {
    json::Outline outline;
    std::vector<PhotoPtr> photos;
};

std::expected<std::optional<Streamed>, CatalogError> stream_outline(Stretch& stretch, std::size_t window,
                                                                     std::size_t threads) {
    Streamed out;
    auto& rest = out.outline.rest;
    const auto first = json::members_start(stretch.text(), PHOTOS_PATH);
    if (!first) return std::optional<Streamed>{};
    rest.append(stretch.text().substr(0, *first));
    std::size_t at = *first;
    // Each stretch read ahead is twice the last, up to the window: the workers start on a
    // small first stretch instead of waiting for a whole window to be read.
    std::size_t want = std::min(window, 2 * stretch.text().size());
    for (;;) {
        const std::string_view text = stretch.text();
        EarlyPhotos early(RECORD_DEPTH);
        stretch.read_ahead(want);
        const auto run = json::scan_members_from(text, at, threads, &early);
        if (!early.add_in_order(run, out.photos)) return std::optional<Streamed>{};
        std::size_t copied = at;
        for (const auto& [begin, end] : run.values) {
            rest.append(text.substr(copied, begin - copied));
            out.outline.holes.push_back(rest.size());
            rest.append("[]");
            copied = end;
        }
        if (run.closed) {
            rest.append(text.substr(copied));
            // What follows the photos is small: read to the end beside them.
            while (!stretch.ended()) {
                if (auto r = stretch.refill(stretch.text().size(), window); !r) return std::unexpected(io(r.error()));
                rest.append(stretch.text());
            }
            break;
        }
        rest.append(text.substr(copied, run.resume - copied));
        if (run.values.empty() && run.resume == at) {
            // Not one record whole in the stretch: a longer one, unless the file ended.
            if (stretch.ended()) return std::optional<Streamed>{};
            want = std::max(want, text.size() - at) * 2;
        } else {
            want = std::max(want, std::min(window, want * 2));
        }
        if (auto r = stretch.refill(run.resume, want); !r) return std::unexpected(io(r.error()));
        at = 0;
    }
    // Every record was read while its stretch was at hand: the workers never need its text.
    out.outline.values.assign(out.outline.holes.size(), std::string_view());
    return std::optional<Streamed>(std::move(out));
}

}  // namespace

std::expected<LoadedSnapshot, CatalogError> read_snapshot(store::InStream& in, store::Store& store, std::string_view name,
                                                          StreamedReading how) {
    const std::size_t threads = how.how.threads != 0 ? how.how.threads : base::concurrency();
    const auto whole = [&]() -> std::expected<LoadedSnapshot, CatalogError> {
        auto bytes = store.read_in_place(name, json::TEXT_PADDING);
        if (!bytes) return std::unexpected(io(bytes.error()));
        if (!bytes->has_value())
            return std::unexpected(CatalogError::storage(fmt::format("{} went away while it was read", name)));
        return read_snapshot(std::move(**bytes), how.how);
    };
    std::optional<Streamed> streamed;
    {
        Stretch stretch(in, how.window);
        if (auto r = stretch.refill(0, std::clamp<std::size_t>(how.first, 1, how.window)); !r) return std::unexpected(io(r.error()));
        if (stretch.ended()) return read_snapshot(std::string(stretch.text()), how.how);
        auto outlined = stream_outline(stretch, how.window, threads);
        if (!outlined) return std::unexpected(std::move(outlined.error()));
        streamed = std::move(*outlined);
    }
    if (!streamed) return whole();
    auto& outline = streamed->outline;
    const std::size_t rest = outline.rest.size();
    outline.rest.resize(rest + json::TEXT_PADDING);
    PhotoWorkers workers(threads, how.how.min_parallel, &outline, std::move(streamed->photos), RECORD_DEPTH);
    Whole read;
    json::TextReader reader;
    auto r = reader.read(std::string_view(outline.rest.data(), rest), [&](json::Source& s) { return read_whole(s, read); },
                         &workers, true);
    if (!r) {
        streamed.reset();
        return whole();
    }
    if (auto problem = header_problem(read.header)) return std::unexpected(std::move(*problem));
    return loaded(read.header.version, read.body);
}

std::expected<LoadedSnapshot, CatalogError> read_snapshot(std::string bytes, SnapshotReading how) {
    return read_snapshot(store::HeldBytes(std::move(bytes), json::TEXT_PADDING), how);
}

CatalogError io(const fsx::IoError& error) { return CatalogError::storage(error.message()); }

CatalogError newer(std::string_view text) {
    return CatalogError::newer_version(
        fmt::format("{}; this version reads catalog format v{} and older", text, FORMAT_VERSION));
}

}  // namespace zorva::catalog::journal
