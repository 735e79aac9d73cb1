/*
 * Parses a snapshot's photo records in two stages. EarlyPhotos parses texts as the outline's scan
 * hands them out and keeps the results per piece. PhotoWorkers then matches each hole in the
 * outlined text with the value taken from it, picks up the early records, and parses the remaining
 * ones on several threads. A record that failed early is just null, so it is parsed again in
 * PhotoWorkers::read, which reports the error.
 */
#include "core/photo_workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>

#include "zorva/base/parallel.h"

namespace zorva::catalog {
namespace {

// Records per claim: large enough that claiming costs nothing, small enough to balance.
constexpr std::size_t CHUNK = 64;
// Record keys per part when they are read on the pool.
constexpr std::size_t KEY_CHUNK = 8192;

// `index` is the record's place in the pending list; the lowest one decides which error is
// returned.
struct Failure {
    std::size_t index;
    json::Error error;
};

json::Error not_the_outline() { return {"the photos met are not the outline's"}; }

}  // namespace

// Compares addresses, not just contents: the text met must be the very two bytes of the hole in
// the outline's rest. The value is returned with the hole's depth, since its own text does not
// show how deep it stood.
json::Result<json::TextSpan> PhotoWorkers::record_text(std::size_t index, json::TextSpan met) const {
    if (!outline_) return met;
    if (index >= outline_->holes.size() || met.text.data() != outline_->rest.data() + outline_->holes[index] ||
        met.text.size() != 2)
        return json::fail(not_the_outline());
    return json::TextSpan{outline_->values[index], met.depth};
}

// The piece is used without a lock, so calls for one piece must not overlap; just the idle readers
// are shared between pieces.
void EarlyPhotos::value(std::size_t piece, std::size_t index, std::string_view text) {
    Piece& p = pieces_[piece];
    PhotoPtr read;
    try {
        if (!p.reader) {
            std::lock_guard lock(idle_lock_);
            if (!idle_.empty()) {
                p.reader = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!p.reader) p.reader = std::make_unique<Reader>();
        auto photo = std::make_shared<model::Photo>();
        auto r = p.reader->text.read(
            json::TextSpan{text, depth_}, [&](json::Source& s) { return json::Codec<model::Photo>::read(s, *photo); },
            &p.reader->documents);
        if (r) read = std::move(photo);
    } catch (const std::exception&) {
        // Left to the workers, which report it.
    }
    // A null is stored too, so that a record's place in the piece stays its index.
    if (index == p.photos.size()) p.photos.push_back(std::move(read));
}

void EarlyPhotos::piece_done(std::size_t piece) {
    auto& reader = pieces_[piece].reader;
    if (!reader) return;
    std::lock_guard lock(idle_lock_);
    try {
        idle_.push_back(std::move(reader));
    } catch (const std::exception&) {
        // Not handed on: a later piece makes its own.
    }
}

// Joins the pieces in the outline's order. The result is matched to the values by position alone,
// so the total must agree.
std::vector<PhotoPtr> EarlyPhotos::in_order(const json::Outline& outline) {
    std::vector<PhotoPtr> out;
    out.reserve(outline.values.size());
    for (std::size_t k : outline.pieces)
        if (k < pieces_.size())
            for (auto& photo : pieces_[k].photos) out.push_back(std::move(photo));
    // With 99 records for 100 values there is no telling which is missing, so 100 nulls are
    // returned and the workers parse them all.
    if (out.size() != outline.values.size()) out.assign(outline.values.size(), nullptr);
    return out;
}

// On false, `out` keeps the records added before the gap, and those have already been moved from
// their pieces.
bool EarlyPhotos::add_in_order(const json::MemberRun& run, std::vector<PhotoPtr>& out) {
    for (std::size_t i = 0; i < run.pieces.size(); ++i) {
        const std::size_t k = run.pieces[i];
        if (k >= pieces_.size() || pieces_[k].photos.size() < run.counts[i]) return false;
        for (std::size_t j = 0; j < run.counts[i]; ++j) {
            if (!pieces_[k].photos[j]) return false;
            out.push_back(std::move(pieces_[k].photos[j]));
        }
    }
    return true;
}

PhotoPtr PhotoWorkers::take_early(std::size_t index, int depth) {
    // A record parsed at another depth is refused and left to the workers. One that is taken is
    // moved out, so a second call for it gives null.
    if (index >= early_.size() || depth != early_depth_) return nullptr;
    return std::move(early_[index]);
}

// For {"7":[],"12":[]} at offset 0 the holes are at 5 and 13. The second key's part starts at 5 +
// 3 = 8, past the hole and the comma, and its key is the two characters from 9.
std::optional<std::vector<PhotoWorkers::Pending>> PhotoWorkers::pending_of(std::string_view text, int depth) {
    if (!outline_ || outline_->holes.empty() || text.size() < 2 || text.front() != '{' || text.back() != '}' ||
        text.data() < outline_->rest.data() || text.data() + text.size() > outline_->rest.data() + outline_->rest.size())
        return std::nullopt;
    const auto& holes = outline_->holes;
    const std::size_t base = static_cast<std::size_t>(text.data() - outline_->rest.data());
    // The 3 covers the last hole and the closing brace: 13 + 3 = 16, the length of the text above.
    // This also makes sure the outline has no hole outside this object.
    if (holes.front() < base || holes.back() + 3 != base + text.size()) return std::nullopt;
    std::vector<Pending> pending(holes.size());
    std::atomic<bool> other{false};
    // Each record's key stands between the hole before it (or the brace) and its own.
    const auto keys = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !other.load(std::memory_order_relaxed); ++i) {
            const std::size_t from = i == 0 ? base + 1 : holes[i - 1] + 3;
            const std::size_t hole = holes[i];
            const std::string_view rest = outline_->rest;
            // At least four characters must stand before the hole: two quotes, one digit and the
            // colon. That test precedes the looks back from the hole.
            if ((i != 0 && rest[from - 1] != ',') || hole < from + 4 || rest[from] != '"' || rest[hole - 2] != '"' ||
                rest[hole - 1] != ':' || rest.compare(hole, 2, "[]") != 0) {
                other = true;
                return;
            }
            const std::string_view key = rest.substr(from + 1, hole - 2 - (from + 1));
            const bool digits = std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
            const auto id = digits ? model::parse_key_text(key) : std::nullopt;
            if (!id) {
                other = true;
                return;
            }
            // Parts of the range write to different slots, so no lock is needed.
            pending[i].id = PhotoId{*id};
            pending[i].text = json::TextSpan{outline_->values[i], depth + 1};
        }
    };
    // A run that did not finish may have left slots unfilled, so it counts as no answer, like a
    // key of another form.
    if (base::par_chunks(holes.size(), KEY_CHUNK, keys) != base::Completion::Done || other) return std::nullopt;
    // Taken after every key has passed, so that a nullopt leaves the early records for the field
    // by field read. Records stand one level below their object, hence depth + 1.
    for (std::size_t i = 0; i < pending.size(); ++i) pending[i].photo = take_early(i, depth + 1);
    return pending;
}

json::Result<void> PhotoWorkers::all_met(std::size_t count) const {
    if (outline_ && count != outline_->holes.size()) return json::fail(not_the_outline());
    return {};
}

json::Result<void> PhotoWorkers::read(std::vector<Pending>& pending) {
    // Rounded up: 130 records make 3 chunks, the last holding 2.
    const std::size_t chunks = (pending.size() + CHUNK - 1) / CHUNK;
    // No more threads than chunks; the inner max keeps the clamp's bounds in order when nothing is
    // pending.
    const std::size_t threads =
        pending.size() < min_photos_ ? 1 : std::clamp<std::size_t>(threads_, 1, std::max<std::size_t>(chunks, 1));
    std::atomic<std::size_t> next{0};
    // The lowest failing record so far: chunks after it are not worth reading, chunks
    // before it still are (one of them may hold an earlier failure).
    std::atomic<std::size_t> failed_at{pending.size()};
    // One slot per worker, so failures are written without a lock.
    std::vector<std::optional<Failure>> failures(threads);

    const auto work = [&](std::size_t worker) {
        try {
            model::SharedDocuments documents;
            json::TextReader reader;
            // If record 70 fails, chunk 2, starting at 128, is no longer begun, while chunk 0 is
            // still read through because it may hold an earlier failure.
            for (std::size_t c = next++; c < chunks && c * CHUNK < failed_at; c = next++) {
                for (std::size_t i = c * CHUNK; i < std::min(pending.size(), (c + 1) * CHUNK); ++i) {
                    Pending& p = pending[i];
                    if (p.photo) continue;
                    auto photo = std::make_shared<model::Photo>();
                    auto r = reader.read(
                        p.text, [&](json::Source& s) { return json::Codec<model::Photo>::read(s, *photo); },
                        &documents);
                    if (!r) {
                        failures[worker] = Failure{i, std::move(r.error())};
                        // Lowers failed_at to i unless another worker has already set it lower; a
                        // failed exchange reloads `at` for the next test.
                        for (std::size_t at = failed_at; i < at && !failed_at.compare_exchange_weak(at, i);) {
                        }
                        // Chunks are claimed in rising order, so anything this worker claimed next
                        // would lie after its failure.
                        return;
                    }
                    p.photo = std::move(photo);
                }
            }
        } catch (const std::exception& e) {
            // An exception belongs to no known record, so it is filed under record 0, and the 0 in
            // failed_at stops further chunks from starting.
            failures[worker] = Failure{0, json::Error{std::string("reading photos failed: ") + e.what()}};
            failed_at = 0;
        }
    };
    // Each worker claims chunks until none is left: a worker the pool never starts leaves its
    // share to the others.
    if (threads == 1)
        work(0);
    else
        base::par_for(threads, work);
    // Choosing the lowest index makes a parse error the one a front-to-back read would meet first,
    // whichever worker finished first.
    const Failure* first = nullptr;
    for (const auto& f : failures)
        if (f && (!first || f->index < first->index)) first = &*f;
    if (first) return json::fail(first->error);
    return {};
}

}  // namespace zorva::catalog
