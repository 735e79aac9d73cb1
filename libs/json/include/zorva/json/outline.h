#pragma once
// The members of one object deep inside a large JSON text, taken out by a plain scan so
// that their values can be read apart (on several threads, say) and the rest read quickly.
//
// The scan checks and decodes nothing. A caller that trusts the outcome reads `rest` with
// a real reader, checks that each hole is met where it stands as that object's next
// member value, and reads each value taken out whole; then the outcome is what reading
// the whole text would have given.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::json {

struct Outline {
    std::string rest;                      // the text with each taken value replaced by "[]"
    std::vector<std::size_t> holes;        // where those "[]" stand in `rest`, in order
    std::vector<std::string_view> values;  // the values taken out, in order (views of the text)
    // The pieces of text scanned whose values make up `values`, in order: each one's values
    // are all taken, in the order ValueReader::value met them.
    std::vector<std::size_t> pieces;
};

// Takes each value while the scan that met it goes on, so that the values are read while
// their bytes are at hand, on the scanning threads. A piece the outcome does not use may
// be scanned as well (its start was a wrong guess); its values are met all the same.
class ValueReader {
public:
    virtual ~ValueReader() = default;
    // Before any value: how many pieces of text are scanned (each on one thread at a time).
    virtual void pieces(std::size_t count) = 0;
    // The `index`th value met by the scan of `piece`.
    virtual void value(std::size_t piece, std::size_t index, std::string_view text) = 0;
    // The scan of `piece` ended: no more of its values come.
    virtual void piece_done(std::size_t /*piece*/) {}
};

// `path`: the keys from the root object down to the object whose member values are taken
// out. None when the scan meets what it does not expect: an escape in a key of an object
// on the path, a member value there that is not an object or an array, the text ending
// early. The caller then reads the whole text. With `threads` above 1 the members of a
// large object are scanned in pieces on the worker pool, with the same outcome.
// Where the members of the object at `path` begin (just after its '{'), when the scan can
// follow the text that far.
std::optional<std::size_t> members_start(std::string_view text, std::span<const std::string_view> path);

// The members of an object scanned from `first` (just after its '{', or after a ',' between
// two members) as `outline` scans them, in a text that may stop short of the object's end:
// for a reader that holds a large text a stretch at a time. The scan goes up to the '}' or
// up to what it cannot follow, and keeps only the values followed by their ',' or the '}'.
struct MemberRun {
    std::vector<std::pair<std::size_t, std::size_t>> values;  // [begin, end) of each value taken
    // The pieces scanned whose values make up `values`, in order, and how many each gave
    // (a piece's first ones, in the order ValueReader::value met them).
    std::vector<std::size_t> pieces;
    std::vector<std::size_t> counts;
    bool closed = false;     // the '}' was met
    std::size_t resume = 0;  // after the last ',' taken, or after the '}'
};
MemberRun scan_members_from(std::string_view text, std::size_t first, std::size_t threads = 1,
                            ValueReader* reader = nullptr);

std::optional<Outline> outline(std::string_view text, std::span<const std::string_view> path, std::size_t threads = 1,
                               ValueReader* reader = nullptr);

}  // namespace zorva::json
