#pragma once
// Reading the photo records of a snapshot on worker threads. The records are independent
// values, so the calling thread only takes each one's text whole; workers read the texts
// (each sharing develop documents of identical text) and the records are filed in the
// order the snapshot lists them. Handed down as the read's context; errors then count
// their positions from the record's start, so a caller needing exact texts reads again
// without it.
//
// With an outline, the text read is the outline's rest: each record met there must be its
// hole, and the record's text is the value the outline took out.

#include <cstddef>
#include <vector>

#include "model/shared_documents.h"
#include "zorva/json/outline.h"
#include "zorva/catalog/catalog.h"

namespace zorva::catalog {

class PhotoWorkers final : public model::SharedDocuments {
public:
    // `threads` in all, the calling one included; fewer than `min_photos` records are
    // read on the calling thread alone.
    PhotoWorkers(std::size_t threads, std::size_t min_photos, const json::Outline* outline = nullptr)
        : threads_(threads), min_photos_(min_photos), outline_(outline) {}

    // The text of the `index`th record met, whose own text in what is read is `met`; an
    // error when the outline holds no such hole.
    json::Result<json::TextSpan> record_text(std::size_t index, json::TextSpan met) const;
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

private:
    std::size_t threads_;
    std::size_t min_photos_;
    const json::Outline* outline_;
};

}  // namespace zorva::catalog
