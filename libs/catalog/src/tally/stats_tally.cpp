/*
 * Keeps library totals and photos per capture day without recounting the whole library on each
 * change. What each photo added is remembered in shares_, so an update can take exactly that away
 * again, even when the photo has since changed or gone, and then add its present share. Too many
 * touched photos, or no list of them, lead to a full rebuild.
 */
#include "zorva/catalog/tally/stats_tally.h"

#include <algorithm>
#include <string>

#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/library_view.h"

namespace zorva::catalog::tally {

StatsTally::Share StatsTally::share_of(const model::Photo& photo) {
    Share s;
    s.deleted = photo.deleted;
    s.counted = counted(photo);
    // Stops here so that an uncounted photo adds to no total but deleted.
    if (!s.counted) return s;
    s.pick = photo.flag == model::Flag::Pick;
    s.reject = photo.flag == model::Flag::Reject;
    s.edited = photo.is_edited();
    if (const auto day = dates::capture_day(photo)) {
        s.dated = true;
        std::copy(day->begin(), day->end(), s.day.begin());
    }
    return s;
}

// A share may be taken away only if it was added before, or the unsigned totals would wrap below
// zero.
void StatsTally::add(const Share& s, int sign) {
    const auto step = [sign](std::uint64_t& n, bool yes) {
        if (yes) n = sign > 0 ? n + 1 : n - 1;
    };
    step(stats_.deleted, s.deleted);
    step(stats_.photos, s.counted);
    step(stats_.picks, s.pick);
    step(stats_.rejects, s.reject);
    step(stats_.edited, s.edited);
    if (!s.dated) return;
    auto& n = days_[s.day];
    step(n, true);
    // Days left without photos go, so date_groups() never gets an empty one.
    if (n == 0) days_.erase(s.day);
}

void StatsTally::count_albums(const Catalog& catalog) {
    stats_.albums = 0;
    for (const auto& [id, album] : catalog.albums())
        if (!album.folder) ++stats_.albums;
}

StatsTally StatsTally::of(const Catalog& catalog) {
    StatsTally t;
    t.shares_.reserve(catalog.photos().size());
    for (const auto& [id, photo] : catalog.photos()) {
        const auto share = share_of(*photo);
        t.add(share, +1);
        t.shares_.emplace(id, share);
    }
    t.count_albums(catalog);
    t.seen_ = catalog.stamp();
    return t;
}

bool StatsTally::update(const Catalog& catalog) {
    if (seen_ == catalog.stamp()) return true;
    const auto touched = catalog.touched_since(seen_);
    if (!touched || touched->size() > MAX_TOUCHED) {
        *this = of(catalog);
        return false;
    }
    // A photo turned from pick to reject gives picks one less and rejects one more. A new photo
    // has no old share to take away, and a removed one gets no new share.
    for (const PhotoId id : *touched) {
        if (const auto it = shares_.find(id); it != shares_.end()) {
            add(it->second, -1);
            shares_.erase(it);
        }
        if (const model::Photo* photo = catalog.find_photo(id)) {
            const auto share = share_of(*photo);
            add(share, +1);
            shares_.emplace(id, share);
        }
    }
    count_albums(catalog);
    seen_ = catalog.stamp();
    return true;
}

std::vector<dates::DateGroup> StatsTally::date_groups() const {
    dates::DayCounts days;
    for (const auto& [day, n] : days_) days.emplace(std::string(day.begin(), day.end()), n);
    return dates::date_groups(days);
}

}  // namespace zorva::catalog::tally
