#pragma once
// The library's statistics (photos, edited ones, picks, rejects, Recently Deleted, albums and
// the photos of each capture day), kept current from the catalog's change log instead of
// walking every photo for each question: only the touched photos are counted again.

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/group_by.h"

namespace zorva::catalog::tally {

struct LibraryStats {
    std::uint64_t photos = 0;  // neither in Recently Deleted nor local
    std::uint64_t edited = 0, picks = 0, rejects = 0;  // of those
    std::uint64_t deleted = 0;
    std::uint64_t albums = 0;  // albums that are not folders
};

class StatsTally {
public:
    static StatsTally of(const Catalog& catalog);

    // True when brought up to date from the change log, false when rebuilt.
    bool update(const Catalog& catalog);

    const LibraryStats& stats() const { return stats_; }
    // As dates::date_groups gives them for the catalog.
    std::vector<dates::DateGroup> date_groups() const;
    ViewStamp seen() const { return seen_; }

    // More touched photos than this rebuild the tally.
    static constexpr std::size_t MAX_TOUCHED = 4096;

private:
    using Day = std::array<char, 10>;  // "YYYY-MM-DD"
    // What one photo adds to the counts.
    struct Share {
        bool deleted = false, counted = false, pick = false, reject = false, edited = false, dated = false;
        Day day{};
    };
    static Share share_of(const model::Photo& photo);
    void add(const Share& share, int sign);
    void count_albums(const Catalog& catalog);

    std::unordered_map<PhotoId, Share> shares_;
    std::map<Day, std::uint64_t> days_;
    LibraryStats stats_;
    ViewStamp seen_;
};

}  // namespace zorva::catalog::tally
