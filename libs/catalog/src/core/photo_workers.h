#pragma once
// Reading the photo records of a snapshot on worker threads. The records are independent
// values, so the calling thread only takes each one's text whole; workers read the texts
// (each sharing develop documents of identical text) and the records are filed in the
// order the snapshot lists them. Handed down as the read's context; errors then count
// their positions from the record's start, so a caller needing exact texts reads again
// without it.
//
// With an outline, the text read is the outline's rest: each record met there must be its
// hole, and the record's text is the value the outline took out. Most records are read
// while the outline is made (EarlyPhotos); the workers read the others.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "model/shared_documents.h"
#include "zorva/json/outline.h"
#include "zorva/catalog/catalog.h"

namespace zorva::catalog {

// Reads each record as the outline's scan takes it out, on the scanning thread while its
// bytes are at hand. A piece being scanned holds a reader and its shared documents, handed
// on to a later piece once it is done, so that there are about as many as threads (each
// parser's buffers, freed among the records, would stay behind as holes). A record whose
// read fails is left to the workers, which give its error.
class EarlyPhotos final : public json::ValueReader {
public:
    // `depth`: where the records stand in the text read (the root at 1).
    explicit EarlyPhotos(int depth) : depth_(depth) {}
    int depth() const { return depth_; }

    void pieces(std::size_t count) override { pieces_.resize(count); }
    void value(std::size_t piece, std::size_t index, std::string_view text) override;
    void piece_done(std::size_t piece) override;

    // One record per value of the outline, in its order; null where none was read.
    std::vector<PhotoPtr> in_order(const json::Outline& outline);
    // The records of a run of members, in its order, added to `out`; false when one was not
    // read (its text is the workers' to read).
    bool add_in_order(const json::MemberRun& run, std::vector<PhotoPtr>& out);

private:
    struct Reader {
        json::TextReader text;
        model::SharedDocuments documents;
    };
    struct Piece {
        std::unique_ptr<Reader> reader;
        std::vector<PhotoPtr> photos;
    };
    int depth_;
    std::vector<Piece> pieces_;
    std::mutex idle_lock_;
    std::vector<std::unique_ptr<Reader>> idle_;
};

class PhotoWorkers final : public model::SharedDocuments {
public:
    // `threads` in all, the calling one included; fewer than `min_photos` records are
    // read on the calling thread alone. `early`: the records read while outlining, one per
    // hole, read at `early_depth`.
    PhotoWorkers(std::size_t threads, std::size_t min_photos, const json::Outline* outline = nullptr,
                 std::vector<PhotoPtr> early = {}, int early_depth = 0)
        : threads_(threads), min_photos_(min_photos), outline_(outline), early_(std::move(early)),
          early_depth_(early_depth) {}

    // The text of the `index`th record met, whose own text in what is read is `met`; an
    // error when the outline holds no such hole.
    json::Result<json::TextSpan> record_text(std::size_t index, json::TextSpan met) const;
    // The `index`th record as read while outlining, when it was read at `depth`; null when
    // it is the workers' to read.
    PhotoPtr take_early(std::size_t index, int depth);
    // Every hole of the outline was met.
    json::Result<void> all_met(std::size_t count) const;

    // One record of the "photos" object: its text, or the record when it had none.
    struct Pending {
        PhotoId id;
        json::TextSpan text;
        PhotoPtr photo;
    };
    // Reads every pending text into its record; the first failing record's error.
    json::Result<void> read(std::vector<Pending>& pending);
    // How many records the outline holds (none without one).
    std::size_t expected() const { return outline_ ? outline_->holes.size() : 0; }
    // The records of an outlined "photos" object, `text` at `depth`, when it is written as the
    // snapshot's writer writes it (each key an id of digits, each value its hole, nothing
    // between): the keys read on the pool. None for any other text, left to read field by
    // field; the records read while outlining are then still to be taken.
    std::optional<std::vector<Pending>> pending_of(std::string_view text, int depth);

private:
    std::size_t threads_;
    std::size_t min_photos_;
    const json::Outline* outline_;
    std::vector<PhotoPtr> early_;
    int early_depth_;
};

}  // namespace zorva::catalog
