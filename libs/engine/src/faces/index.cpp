/*
 * Keeps face embeddings in memory by photo and quantised box, backed by one file of a header and
 * fixed-size records. `reset` saves the old index, then `load` fills the sharded map from the
 * file. Inserts go to the map and to a list of unsaved records, which `save` appends; when the
 * file can't be appended to, or a photo was forgotten, `save` writes the whole map anew instead.
 * Destruction and move assignment save too, and drop any error. No lock is taken here, so calls
 * that change the index must not overlap.
 */
#include "zorva/engine/faces/index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "face_files.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/faces/scanned.h"

namespace zorva::engine::faces_index {
namespace {

constexpr std::string_view INDEX_MAGIC = "BNFE";
// The header is compared byte for byte, so raising this makes files of an earlier number be
// ignored on load.
constexpr std::uint8_t INDEX_VERSION = 2;
// Photo id, box and view box ahead of the embedding.
constexpr std::uint64_t RECORD_HEAD = 40;
// Records are read and checked in chunks of about this size.
constexpr std::uint64_t LOAD_CHUNK = 1ull << 20;

std::uint64_t record_size(std::uint32_t dim) { return RECORD_HEAD + 4ull * dim; }

void put_box(unsigned char* out, const BoxKey& box) {
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = static_cast<std::uint32_t>(box[i]);
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<unsigned char>(v >> (8 * b));
    }
}

BoxKey get_box(const unsigned char* p) {
    BoxKey box{};
    // Going through the unsigned type keeps negatives: -1 is stored as four 0xff bytes and comes
    // back as -1.
    for (std::size_t i = 0; i < 4; ++i) box[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(get_le(p + 4 * i, 4)));
    return box;
}

// Whether no value has all exponent bits set (an infinity or a NaN). Two values at a time: a
// value's exponent bits plus their lowest bit reach its sign bit only when all are set.
bool finite_values(const unsigned char* p, std::uint32_t dim) {
    // Per value, full exponent bits give 0x7f800000 + 0x00800000 = 0x80000000, the sign bit. The
    // next lower exponent gives 0x7f000000 + 0x00800000 = 0x7f800000. Neither sum overflows into
    // the neighbouring value.
    constexpr std::uint64_t EXPONENTS = 0x7f8000007f800000ull, LOWEST = 0x0080000000800000ull,
                            SIGNS = 0x8000000080000000ull;
    std::uint64_t bad = 0;
    std::uint32_t i = 0;
    for (; i + 2 <= dim; i += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, p + 4ull * i, 8);
        bad |= ((pair & EXPONENTS) + LOWEST) & SIGNS;
    }
    if (i < dim) {
        std::uint32_t last;
        std::memcpy(&last, p + 4ull * i, 4);
        bad |= ((last & 0x7f800000u) + 0x00800000u) & 0x80000000u;
    }
    return bad == 0;
}

// Reads exactly `size` bytes at `offset`; false on an error or an early end.
bool read_exactly(int fd, unsigned char* into, std::uint64_t size, std::uint64_t offset) {
    std::uint64_t got = 0;
    while (got < size) {
        const auto r = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
        // An interrupted read is tried again, while a return of 0 is the end of the file.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::uint64_t>(r);
    }
    return true;
}

// Memory for `size` bytes of records, in huge pages where the system has them (a large index
// would otherwise take a page fault every 4 KiB); none when it can't be had.
std::shared_ptr<void> allocate_block(std::uint64_t size) {
    constexpr std::uint64_t HUGE_PAGE = 2ull << 20;
    // `aligned_alloc` wants a size that is a multiple of the alignment: 3 MiB becomes 4 MiB.
    const std::uint64_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* memory = std::aligned_alloc(HUGE_PAGE, rounded);
    if (memory == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
    (void)::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return std::shared_ptr<void>(memory, std::free);
}

FaceKey key_of(catalog::model::PhotoId photo, const geom::Rect& box) { return {photo.value, quantise(box)}; }

}  // namespace

std::int32_t quantise(double value) {
    // Rounding makes the box usable as an exact key: 0.25 becomes 2500, and the extreme 1000
    // becomes 10000000, which fits in 32 bits. NaN is taken out first, as `clamp` doesn't catch
    // it.
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int32_t>(std::round(std::clamp(value, -1000.0, 1000.0) * 10000.0));
}

BoxKey quantise(const geom::Rect& box) { return {quantise(box.x0), quantise(box.y0), quantise(box.x1), quantise(box.y1)}; }

std::size_t FaceKeyHash::operator()(const FaceKey& key) const noexcept {
    std::uint64_t h = key.photo * 0x9e3779b97f4a7c15ull;
    for (const auto v : key.box) {
        // The unsigned cast stops a negative coordinate from spreading its sign over the upper 32
        // bits.
        h ^= static_cast<std::uint32_t>(v);
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
}

std::size_t FaceMap::size() const {
    std::size_t n = 0;
    for (const auto& shard : shards_) n += shard.size();
    return n;
}

void FaceMap::clear() {
    for (auto& shard : shards_) shard.clear();
}

const IndexValue* FaceMap::find(const FaceKey& key) const {
    const auto& shard = shards_[shard_of(key)];
    const auto found = shard.find(key);
    return found == shard.end() ? nullptr : &found->second;
}

void FaceMap::insert_or_assign(const FaceKey& key, IndexValue value) {
    shards_[shard_of(key)].insert_or_assign(key, std::move(value));
}

std::size_t FaceMap::erase_photo(std::uint64_t photo) {
    std::size_t n = 0;
    // `shard_of` needs a whole key with its box, so a search by photo alone looks through each
    // shard.
    for (auto& shard : shards_) n += std::erase_if(shard, [&](const auto& item) { return item.first.photo == photo; });
    return n;
}

// The path is exchanged, not moved: a moved-from `optional` still holds a value, and the
// destructor of `other` could then save to the same file. Without a path its `save` just clears
// its pending work.
Index::Index(Index&& other) noexcept
    : before_rename(std::move(other.before_rename)),
      model_(std::move(other.model_)),
      dim_(other.dim_),
      path_(std::exchange(other.path_, std::nullopt)),
      entries_(std::move(other.entries_)),
      unsaved_(std::move(other.unsaved_)),
      no_embedding_(std::move(other.no_embedding_)),
      appendable_(other.appendable_),
      needs_rewrite_(other.needs_rewrite_) {}

Index& Index::operator=(Index&& other) noexcept {
    if (this == &other) return *this;
    (void)save();
    model_ = std::move(other.model_);
    dim_ = other.dim_;
    path_ = std::exchange(other.path_, std::nullopt);
    entries_ = std::move(other.entries_);
    unsaved_ = std::move(other.unsaved_);
    no_embedding_ = std::move(other.no_embedding_);
    appendable_ = other.appendable_;
    needs_rewrite_ = other.needs_rewrite_;
    before_rename = std::move(other.before_rename);
    return *this;
}

Index::~Index() { (void)save(); }

std::string Index::header() const {
    std::string out(INDEX_MAGIC);
    out.push_back(static_cast<char>(INDEX_VERSION));
    // The length has two bytes, so a longer name is cut to 65535. A 10-byte name gives a header of
    // 4 + 1 + 2 + 10 + 4 = 21 bytes.
    const std::size_t n = std::min<std::size_t>(model_.size(), 65535);
    put_le(out, n, 2);
    out.append(model_, 0, n);
    put_le(out, dim_, 4);
    return out;
}

std::string Index::record(const FaceKey& key, const IndexValue& value) const {
    std::string out(record_size(dim_), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (int b = 0; b < 8; ++b) p[b] = static_cast<unsigned char>(key.photo >> (8 * b));
    put_box(p + 8, key.box);
    put_box(p + 24, value.view);
    const auto values = value.embedding.values();
    unsigned char* floats = p + RECORD_HEAD;
    const std::size_t count = std::min<std::size_t>(values.size(), dim_);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(floats, values.data(), 4 * count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(values[i]);
            for (int b = 0; b < 4; ++b) floats[4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    return out;
}

void Index::reset(std::string model, std::uint32_t dim, std::optional<std::filesystem::path> path) {
    (void)save();
    model_ = std::move(model);
    dim_ = dim;
    path_ = std::move(path);
    entries_.clear();
    unsaved_.clear();
    no_embedding_.clear();
    // Until `load` succeeds the file isn't appendable, so the next save with something to write
    // replaces it whole.
    appendable_ = false;
    needs_rewrite_ = false;
    if (path_) load();
}

void Index::load() {
    if (dim_ == 0) return;
    // Without `O_NONBLOCK`, opening a named pipe would wait for a writer; the `S_ISREG` test below
    // then refuses it.
    const int fd = ::open(path_->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > INDEX_LIMIT) return;
    // Another recogniser's, another dimension's, an older or a damaged header: ignored, and
    // replaced at the next save.
    const std::string head = header();
    if (size < head.size()) return;
    std::string read_head(head.size(), '\0');
    if (!read_exactly(fd, reinterpret_cast<unsigned char*>(read_head.data()), head.size(), 0) || read_head != head)
        return;

    const std::uint64_t rec = record_size(dim_);
    const std::uint64_t count = (size - head.size()) / rec;
    FaceMap loaded;
    if (count > 0) {
        // One block holds every record read; the embeddings point into it. Records are
        // multiples of 4 bytes, so every embedding starts aligned. Chunks of it are read and
        // checked in parallel, then each shard of the map takes its faces in file order, so
        // that the last record of a face wins.
        const auto block = allocate_block(count * rec);
        if (!block) return;
        auto* bytes = static_cast<unsigned char*>(block.get());
        struct Parsed {
            FaceKey key;
            BoxKey view;
            std::uint8_t shard;
            bool usable;
        };
        std::vector<Parsed> parsed(count);
        std::atomic<bool> unreadable{false};
        base::wake_workers();
        // `pread` uses no shared file position and each chunk fills its own records, so no lock is
        // needed. With 512 values a record is 40 + 4 * 512 = 2088 bytes, and a chunk takes 1048576
        // / 2088 = 502 of them.
        base::par_chunks(count, std::max<std::uint64_t>(1, LOAD_CHUNK / rec), [&](std::size_t begin, std::size_t end) {
            unsigned char* chunk = bytes + begin * rec;
            if (!read_exactly(fd, chunk, (end - begin) * rec, head.size() + begin * rec)) {
                unreadable.store(true, std::memory_order_relaxed);
                return;
            }
            for (std::size_t i = begin; i < end; ++i) {
                const unsigned char* p = bytes + i * rec;
                const FaceKey key{get_le(p, 8), get_box(p + 8)};
                parsed[i] = {key, get_box(p + 24), static_cast<std::uint8_t>(FaceMap::shard_of(key)),
                             finite_values(p + RECORD_HEAD, dim_)};
            }
        });
        // One failed chunk gives up the whole load; `entries_` is untouched until the end and
        // stays empty.
        if (unreadable.load()) return;
        base::par_for(FaceMap::SHARDS, [&](std::size_t s) {
            auto& shard = loaded.shard(s);
            shard.reserve(count / FaceMap::SHARDS + count / 64 + 1);
            for (std::uint64_t i = 0; i < count; ++i) {
                const auto& face = parsed[i];
                // Each task scans the full list but writes just its own shard. Records with a
                // non-finite value are passed over, so an earlier good record of that face
                // remains.
                if (face.shard != s || !face.usable) continue;
                const auto* values = reinterpret_cast<const float*>(bytes + i * rec + RECORD_HEAD);
                // The pointer shares ownership of the whole block, so the memory stays until the
                // last embedding from it is gone.
                shard.insert_or_assign(face.key, IndexValue{{std::shared_ptr<const float>(block, values), dim_}, face.view});
            }
        });
    }
    entries_ = std::move(loaded);
    appendable_ = true;
    // Bytes left after the last whole record would misalign anything appended. With dimension 2 a
    // record is 48 bytes: 100 bytes hold 2 records and leave 4, so the next save rewrites the
    // file.
    needs_rewrite_ = (size - head.size()) % rec != 0;
}

bool Index::needs(catalog::model::PhotoId photo, const geom::Rect& box) const {
    const auto key = key_of(photo, box);
    // A marked face isn't asked for again. The marks aren't saved, so after a reload it is needed
    // once more.
    return entries_.find(key) == nullptr && !no_embedding_.contains(key);
}

std::optional<Embedding> Index::get(catalog::model::PhotoId photo, const geom::Rect& box) const {
    const auto* found = entries_.find(key_of(photo, box));
    if (found == nullptr) return std::nullopt;
    return found->embedding;
}

std::optional<geom::Rect> Index::view(catalog::model::PhotoId photo, const geom::Rect& box) const {
    const auto* found = entries_.find(key_of(photo, box));
    if (found == nullptr) return std::nullopt;
    const auto& v = found->view;
    return geom::Rect{v[0] / 10000.0, v[1] / 10000.0, v[2] / 10000.0, v[3] / 10000.0};
}

void Index::insert_with_view(catalog::model::PhotoId photo, const geom::Rect& box, std::span<const float> embedding,
                             const geom::Rect& view) {
    // A record holds exactly `dim` values; another length would misalign every record after it.
    if (embedding.size() != dim_) {
        mark_no_embedding(photo, box);
        return;
    }
    std::shared_ptr<float[]> copy(new float[embedding.size()]);
    std::copy(embedding.begin(), embedding.end(), copy.get());
    const auto key = key_of(photo, box);
    IndexValue value{{std::shared_ptr<const float>(copy, copy.get()), dim_}, quantise(view)};
    entries_.insert_or_assign(key, value);
    // The map already has the face; this list is what the next append writes.
    unsaved_.emplace_back(key, std::move(value));
}

void Index::mark_no_embedding(catalog::model::PhotoId photo, const geom::Rect& box) {
    no_embedding_.insert(key_of(photo, box));
}

void Index::forget_photo(catalog::model::PhotoId photo) {
    // The file may still have the records, and an append can't remove them.
    if (entries_.erase_photo(photo.value) > 0) needs_rewrite_ = true;
    std::erase_if(unsaved_, [&](const auto& item) { return item.first.photo == photo.value; });
    std::erase_if(no_embedding_, [&](const FaceKey& key) { return key.photo == photo.value; });
}

std::expected<void, base::ErrorCause> Index::save() {
    if (!path_) {
        // With nowhere to write, the pending list is emptied so that it doesn't grow.
        unsaved_.clear();
        needs_rewrite_ = false;
        return {};
    }
    if (unsaved_.empty() && !needs_rewrite_) return {};
    if (appendable_ && !needs_rewrite_) {
        std::string bytes;
        bytes.reserve(unsaved_.size() * record_size(dim_));
        for (const auto& [key, value] : unsaved_) bytes += record(key, value);
        // On failure the unsaved list is kept, so a later save tries again.
        if (auto done = append(*path_, bytes); !done) return done;
        unsaved_.clear();
        return {};
    }
    std::string bytes = header();
    bytes.reserve(bytes.size() + entries_.size() * record_size(dim_));
    // The map holds the unsaved faces too, so clearing their list afterwards loses nothing. A face
    // inserted twice is in the file once after this, whereas appending leaves both records and the
    // later one wins on load.
    entries_.for_each([&](const FaceKey& key, const IndexValue& value) { bytes += record(key, value); });
    if (auto written = rewrite_whole(*path_, bytes, before_rename); !written) return written;
    appendable_ = true;
    needs_rewrite_ = false;
    unsaved_.clear();
    return {};
}

}  // namespace zorva::engine::faces_index
