#pragma once
// The face embeddings of one recogniser, kept in a file of the library folder: a header
// (magic "BNFE", version 2, the recogniser key, the dimension) and one record per face
// (photo id, box, view box, the embedding). New faces are appended; the file is rewritten
// whole only after a removal, or when its header is another recogniser's or its tail is
// damaged. It saves itself when dropped.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/geom/point.h"

namespace zorva::engine::faces_index {

// The largest file that is loaded.
inline constexpr std::uint64_t INDEX_LIMIT = 1ull << 30;

// A box's coordinates (fractions of the picture) in units of 1/10,000: a value that is not
// finite is 0, others are clamped to -1000..1000 and rounded, halves away from zero.
using BoxKey = std::array<std::int32_t, 4>;
std::int32_t quantise(double value);
BoxKey quantise(const geom::Rect& box);

struct FaceKey {
    std::uint64_t photo = 0;
    BoxKey box{};
    friend auto operator<=>(const FaceKey&, const FaceKey&) = default;
};

struct FaceKeyHash {
    std::size_t operator()(const FaceKey& key) const noexcept;
};

// One face's embedding, shared and never changed, so that workers and commands may hold it
// while the index changes. The embeddings of one load share one block.
struct Embedding {
    std::shared_ptr<const float> data;
    std::uint32_t size = 0;
    std::span<const float> values() const { return {data.get(), size}; }
};

struct IndexValue {
    Embedding embedding;
    BoxKey view{};
};

// The faces of an index by key, in shards by hash, so that a load fills them in parallel.
class FaceMap {
public:
    using Shard = std::unordered_map<FaceKey, IndexValue, FaceKeyHash>;
    static constexpr std::size_t SHARDS = 16;
    static std::size_t shard_of(const FaceKey& key) { return FaceKeyHash{}(key) >> 60; }

    Shard& shard(std::size_t s) { return shards_[s]; }
    std::size_t size() const;
    void clear();
    const IndexValue* find(const FaceKey& key) const;
    void insert_or_assign(const FaceKey& key, IndexValue value);
    // Removes the faces of a photo; answers how many there were.
    std::size_t erase_photo(std::uint64_t photo);
    template <class F>
    void for_each(F&& f) const {
        for (const auto& shard : shards_)
            for (const auto& [key, value] : shard) f(key, value);
    }

private:
    std::array<Shard, SHARDS> shards_;
};

class Index {
public:
    Index() = default;
    Index(Index&& other) noexcept;
    // Saves what this one holds (its error dropped) before taking the other's.
    Index& operator=(Index&& other) noexcept;
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;
    ~Index();

    // Saves (its error dropped), empties, takes the recogniser key, the dimension and the
    // file, and loads the file when there is one. A file that can't be read, is larger than
    // INDEX_LIMIT or was written for another key or dimension leaves the index empty.
    void reset(std::string model, std::uint32_t dim, std::optional<std::filesystem::path> path);

    // True when the face has neither an embedding nor a mark that it has none.
    bool needs(catalog::model::PhotoId photo, const geom::Rect& box) const;
    std::optional<Embedding> get(catalog::model::PhotoId photo, const geom::Rect& box) const;
    // The stored view box, in fractions of the picture.
    std::optional<geom::Rect> view(catalog::model::PhotoId photo, const geom::Rect& box) const;
    // Copies the embedding; replaces what the face had.
    void insert_with_view(catalog::model::PhotoId photo, const geom::Rect& box, std::span<const float> embedding,
                          const geom::Rect& view);
    // The recogniser gave no usable embedding for the face (held in memory only).
    void mark_no_embedding(catalog::model::PhotoId photo, const geom::Rect& box);
    // Forgets every face of the photo; the file is rewritten at the next save when it held any.
    void forget_photo(catalog::model::PhotoId photo);

    // Appends the faces inserted since the last save, or rewrites the file whole (synced,
    // through a temporary file renamed over it). The error text is "{path}: {system text}".
    // Without a file, drops what is unsaved and succeeds.
    std::expected<void, base::ErrorCause> save();

    // The file's header for this recogniser key and dimension, and the bytes of one record.
    std::string header() const;
    std::string record(const FaceKey& key, const IndexValue& value) const;

    const std::string& model() const { return model_; }
    std::uint32_t dim() const { return dim_; }
    const std::optional<std::filesystem::path>& path() const { return path_; }
    std::size_t size() const { return entries_.size(); }
    std::size_t unsaved() const { return unsaved_.size(); }
    // A save would write something.
    bool dirty() const { return !unsaved_.empty() || needs_rewrite_; }

    // Called between the temporary file's write and its rename (tests stop there).
    std::function<void()> before_rename;

private:
    void load();

    std::string model_;
    std::uint32_t dim_ = 0;
    std::optional<std::filesystem::path> path_;
    FaceMap entries_;
    std::vector<std::pair<FaceKey, IndexValue>> unsaved_;
    std::unordered_set<FaceKey, FaceKeyHash> no_embedding_;
    bool appendable_ = false;
    bool needs_rewrite_ = false;
};

}  // namespace zorva::engine::faces_index
