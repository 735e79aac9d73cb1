#pragma once
// The query index's copy of each photo's searched text, by slot. The texts lie side by side in
// a few large blocks rather than one allocation a photo: a build folds a stretch of slots into
// a block of its own, and a changed text is put after the others in the newest block, the
// room of the text it replaced given back only when the blocks are packed again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::catalog::index::detail {

class SearchedTexts {
public:
    // The text of a slot; empty for a free one. It stays where it is until the slot's text is
    // set again or another slot's text is set.
    const std::string_view& operator[](std::uint32_t slot) const { return views_[slot]; }
    std::size_t size() const { return views_.size(); }
    void resize(std::size_t slots) { views_.resize(slots); }

    // The texts of slots from `first` on, one after another in `block`, each ending at its
    // entry of `ends`.
    void adopt(std::uint32_t first, std::unique_ptr<std::string> block, const std::vector<std::uint32_t>& ends);
    void set(std::uint32_t slot, std::string_view text);

    std::size_t memory_bytes() const;

private:
    void pack();

    std::vector<std::string_view> views_;
    // Never grown past the room they were made with, so the views stay put.
    std::vector<std::unique_ptr<std::string>> blocks_;
    std::size_t held_ = 0;  // bytes of the blocks
    std::size_t live_ = 0;  // bytes of the texts
};

}  // namespace zorva::catalog::index::detail
