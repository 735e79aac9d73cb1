/*
 * Builds, copies and compares catalogs, hands out ids, and looks up photos, albums, stacks and
 * label names. A copy shares the photo records with its source and gets its own empty indexes;
 * photo_mut later separates a shared record when one side writes to it. Content and bookkeeping
 * are kept apart: equality looks at the content and the id counters, while the generation and
 * operation count serve to stamp a state.
 */
#include "zorva/catalog/catalog.h"

#include <limits>
#include <random>

#include <sys/random.h>

#include "core/access.h"
#include "core/live_index.h"
#include "model/text_pool.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/used.h"

namespace zorva::catalog {
namespace {


// A generation no other catalog of this run is likely to carry; views compare it. Straight
// from the kernel: a std::random_device per catalog probed the processor each time, which
// under a hypervisor cost more than the rest of a small catalog's making.
std::uint64_t fresh_generation() {
    std::uint64_t g = 0;
    // A failed or short read falls back to the standard generator, whose two 32-bit draws fill the
    // high and low halves.
    if (::getrandom(&g, sizeof g, 0) != static_cast<ssize_t>(sizeof g)) {
        std::random_device rd;
        g = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }
    // Zero is never handed out as a generation.
    return g == 0 ? 1 : g;
}

std::uint64_t take(std::uint64_t& counter) {
    // Ids start at 1, even when the counter is 0: the caller gets 1 and the counter becomes 2. At
    // U64_MAX the counter stays there and doesn't wrap round to low ids.
    const std::uint64_t id = std::max<std::uint64_t>(counter, 1);
    counter = id == U64_MAX ? id : id + 1;
    return id;
}

}  // namespace

Catalog::Catalog()
    : generation_(fresh_generation()),
      indexes_(std::make_unique<index::Indexes>()),
      live_index_(std::make_unique<index::LiveIndex>()) {}

// The text pool is left out, so the copy makes its own on first use.
Catalog::Catalog(const Catalog& other)
    : photos_(other.photos_),
      albums_(other.albums_),
      next_photo_(other.next_photo_),
      next_album_(other.next_album_),
      stacks_(other.stacks_),
      next_stack_(other.next_stack_),
      label_names_(other.label_names_),
      browsed_(other.browsed_),
      keyword_list_(other.keyword_list_),
      folder_records_(other.folder_records_),
      op_count_(other.op_count_),
      generation_(other.generation_),
      changes_(other.changes_),
      changes_floor_(other.changes_floor_),
      changes_base_(other.changes_base_),
      changes_sync_(other.changes_sync_),
      pending_aspects_(other.pending_aspects_),
      indexes_(std::make_unique<index::Indexes>()),
      live_index_(std::make_unique<index::LiveIndex>()) {}

Catalog& Catalog::operator=(const Catalog& other) {
    if (this != &other) {
        // The copy is finished before anything here is replaced, so if copying throws, this
        // catalog keeps its state.
        Catalog copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Catalog::Catalog(Catalog&&) noexcept = default;

model::TextPool& Catalog::texts() {
    if (!texts_) texts_ = std::make_unique<model::TextPool>();
    return *texts_;
}
std::size_t Catalog::held_texts() const { return texts_ ? texts_->size() : 0; }
Catalog& Catalog::operator=(Catalog&&) noexcept = default;
Catalog::~Catalog() = default;

void Catalog::set_op_count(std::uint64_t count) {
    // Taken before the numbers change, since it is what tells a build of the present state from an
    // older one. An older build keeps its stamp and so doesn't pass for current.
    const ViewStamp was = stamp();
    op_count_ = count;
    generation_ = fresh_generation();
    // Only the numbering changed: a build of the state as it was is still of this state.
    if (live_index_ && live_index_->build) {
        // The build's stamp is read and written under its mutex.
        const std::lock_guard lock(live_index_->build->mutex);
        if (live_index_->build->stamp == was) live_index_->build->stamp = stamp();
    }
}

// The returned pointer shares ownership: while it is held, photo_mut writes to a fresh copy and
// the holder goes on seeing the photo as it was.
PhotoPtr Catalog::photo(PhotoId id) const {
    auto it = photos_.find(id);
    return it == photos_.end() ? nullptr : it->second;
}

// Owns nothing, so the pointer is good only until the record is replaced or removed, and an edit
// in place shows through it.
const model::Photo* Catalog::find_photo(PhotoId id) const {
    auto it = photos_.find(id);
    return it == photos_.end() ? nullptr : it->second.get();
}

const keywords::UsedKeywords& Catalog::used_keywords() const { return indexes().used_keywords(photos_); }

PhotoId Catalog::alloc_photo_id() { return PhotoId{take(next_photo_)}; }
AlbumId Catalog::alloc_album_id() { return AlbumId{take(next_album_)}; }
StackId Catalog::alloc_stack_id() { return StackId{take(next_stack_)}; }

void Catalog::give_back_photo_ids(std::uint64_t from, std::uint64_t to) {
    // Works only if no id was taken since. After handing out 10, 11 and 12 the counter is 13, and
    // giving back 10 to 13 returns it to 10; had 13 been taken too, the counter would be 14 and
    // nothing would change.
    if (next_photo_ == to && from <= to && from != 0) next_photo_ = from;
}
void Catalog::give_back_album_ids(std::uint64_t from, std::uint64_t to) {
    if (next_album_ == to && from <= to && from != 0) next_album_ = from;
}

std::optional<std::string> Catalog::custom_label_name(model::ColorLabel label) const {
    auto it = label_names_.find(label);
    if (it == label_names_.end()) return std::nullopt;
    return it->second;
}

std::string Catalog::label_name(model::ColorLabel label) const {
    if (auto custom = custom_label_name(label)) return *custom;
    return std::string(model::display_name(label));
}

std::optional<model::ColorLabel> Catalog::label_from_name(std::string_view text) const {
    const std::string_view trimmed = detail::trim_white(text);
    const std::string wanted = base::to_lower(trimmed);
    // Custom names are tried before the built-in ones, so a custom name wins over a built-in name
    // that reads the same.
    for (const auto& [label, name] : label_names_)
        if (base::to_lower(detail::trim_white(name)) == wanted) return label;
    return model::parse_color_label(trimmed);
}

const model::Stack* Catalog::stack(StackId id) const {
    auto it = stacks_.find(id);
    return it == stacks_.end() ? nullptr : &it->second;
}

const model::Album* Catalog::album(AlbumId id) const {
    auto it = albums_.find(id);
    return it == albums_.end() ? nullptr : &it->second;
}

bool operator==(const Catalog& a, const Catalog& b) {
    if (a.photos_.size() != b.photos_.size()) return false;
    for (auto ia = a.photos_.begin(), ib = b.photos_.begin(); ia != a.photos_.end(); ++ia, ++ib) {
        if (ia->first != ib->first) return false;
        // Copies of a catalog share most records, and comparing the pointers first spares those
        // the full comparison.
        if (ia->second != ib->second && !(*ia->second == *ib->second)) return false;
    }
    // The id counters count as content. Undoing an AddPhoto that raised next_photo_ leaves it
    // raised, so the result can differ from the catalog before the add.
    return a.albums_ == b.albums_ && a.next_photo_ == b.next_photo_ && a.next_album_ == b.next_album_ &&
           a.stacks_ == b.stacks_ && a.next_stack_ == b.next_stack_ && a.label_names_ == b.label_names_ &&
           a.browsed_ == b.browsed_ && a.keyword_list_ == b.keyword_list_ &&
           a.folder_records_ == b.folder_records_;
}

}  // namespace zorva::catalog
