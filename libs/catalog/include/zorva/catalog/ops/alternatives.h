/*
 * Holds the plain data of one catalog edit and ties each struct to its JSON keys; checking and
 * applying an edit are not done here. The structs come first, then one ZORVA_OP_RECORD line per
 * struct, which defines a json_record overload that argument-dependent lookup finds through
 * std::type_identity. That line, not the member order, fixes the key order and which keys are
 * required, and it passes the struct's own name as the record name. A new alternative therefore
 * needs both a struct and a record line, placed before the macro is undefined at the end.
 */
#pragma once
// The alternatives of a catalog edit operation, each a record of named fields in the
// order they are written. "id" is the target's id and always comes first. A field that
// may be missing is optional (absent or null reads as none); every other field is
// required, except SetContent's "preview_checked", whose absence reads as empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorva/catalog/folders/folder_record.h"
#include "zorva/catalog/keywords/keyword_info.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/box.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::ops {

using model::AlbumId;
using model::PhotoId;
using model::StackId;

// The new photo's id travels inside the record as Photo::id, so "photo" is the sole key here.
struct AddPhoto {
    Box<model::Photo> photo;
    friend bool operator==(const AddPhoto&, const AddPhoto&) = default;
};
struct RemovePhoto {
    PhotoId id;
    friend bool operator==(const RemovePhoto&, const RemovePhoto&) = default;
};
// "rating" must be present even for 0, which means no rating; a missing key is a failed read and
// does not clear the rating.
struct SetRating {
    PhotoId id;
    std::uint8_t rating = 0;  // any byte reads; applying accepts 0 to 5
    friend bool operator==(const SetRating&, const SetRating&) = default;
};
// Clearing a flag is written out as "none", since Flag::None is a real value and the key is
// required. SetLabel differs: there a missing key is itself the cleared state.
struct SetFlag {
    PhotoId id;
    model::Flag flag = model::Flag::None;
    friend bool operator==(const SetFlag&, const SetFlag&) = default;
};
// None takes the label off, so JSON holding just "id" is a valid edit that clears it. The key has
// no omission rule and is written even when there is no label.
struct SetLabel {
    PhotoId id;
    std::optional<model::ColorLabel> label;
    friend bool operator==(const SetLabel&, const SetLabel&) = default;
};
// Carries the complete develop document, not a difference. A default-constructed one holds the
// neutral document, because SharedSettings is never null.
struct SetDevelop {
    PhotoId id;
    model::SharedSettings settings;  // shared with copies and with the photo that takes it
    std::string label;  // names the change; not kept on the photo
    std::optional<std::string> edited;
    friend bool operator==(const SetDevelop&, const SetDevelop&) = default;
};
// Carries a whole Meta. Its keys are optional on reading, so one left out becomes that field's
// default; nothing in the payload can say "leave this field as it is".
struct SetMeta {
    PhotoId id;
    Box<model::Meta> meta;
    friend bool operator==(const SetMeta&, const SetMeta&) = default;
};
// Serves both directions: true puts the photo in Recently Deleted, false takes it out.
struct SetDeleted {
    PhotoId id;
    bool deleted = false;
    friend bool operator==(const SetDeleted&, const SetDeleted&) = default;
};
struct SetLocal {
    PhotoId id;
    bool local = false;
    friend bool operator==(const SetLocal&, const SetLocal&) = default;
};
// The full list, oldest first as in Photo::versions. Copying it copies the names and dates but
// shares the settings documents.
struct SetVersions {
    PhotoId id;
    std::vector<model::Version> versions;
    friend bool operator==(const SetVersions&, const SetVersions&) = default;
};
// The full list of steps, oldest first; PushHistory carries a single step instead, so its size
// does not grow with the history.
struct SetHistory {
    PhotoId id;
    std::vector<model::HistoryStep> history;
    friend bool operator==(const SetHistory&, const SetHistory&) = default;
};
struct PushHistory {
    PhotoId id;
    model::HistoryStep step;
    friend bool operator==(const PushHistory&, const PushHistory&) = default;
};
struct SetHistoryCursor {
    PhotoId id;
    // Not bounded by this record. Photo::history_index takes a cursor past the end as the last
    // step: with three steps, cursor 5 stands at index 2.
    std::optional<std::uint64_t> cursor;  // none: the last step
    friend bool operator==(const SetHistoryCursor&, const SetHistoryCursor&) = default;
};
struct AddAlbum {
    Box<model::Album> album;
    friend bool operator==(const AddAlbum&, const AddAlbum&) = default;
};
struct RemoveAlbum {
    AlbumId id;
    friend bool operator==(const RemoveAlbum&, const RemoveAlbum&) = default;
};
struct RenameAlbum {
    AlbumId id;
    std::string name;
    friend bool operator==(const RenameAlbum&, const RenameAlbum&) = default;
};
// Leaving out "parent" is a move to the top level, not an edit without effect.
struct MoveAlbum {
    AlbumId id;
    std::optional<AlbumId> parent;  // none: the top level
    friend bool operator==(const MoveAlbum&, const MoveAlbum&) = default;
};
struct SetAlbumOrder {
    AlbumId id;
    // None is distinct from 0, and a missing key reads as none.
    std::optional<std::uint32_t> order;
    friend bool operator==(const SetAlbumOrder&, const SetAlbumOrder&) = default;
};
// The complete list, not additions. The key is required, so emptying an album takes an explicit
// empty list. Repeated ids are not filtered out by this type.
struct SetAlbumPhotos {
    AlbumId id;
    std::vector<PhotoId> photos;
    friend bool operator==(const SetAlbumPhotos&, const SetAlbumPhotos&) = default;
};
struct SetAlbumCover {
    AlbumId id;
    std::optional<PhotoId> cover;
    friend bool operator==(const SetAlbumCover&, const SetAlbumCover&) = default;
};
// Unlike the cover or the parent, the rules have no none state: this edit can carry other rules
// but cannot express their absence.
struct SetAlbumRules {
    AlbumId id;
    Box<query::Filter> rules;
    friend bool operator==(const SetAlbumRules&, const SetAlbumRules&) = default;
};
struct AddStack {
    model::Stack stack;
    friend bool operator==(const AddStack&, const AddStack&) = default;
};
struct RemoveStack {
    StackId id;
    friend bool operator==(const RemoveStack&, const RemoveStack&) = default;
};
// Both the list and the collapsed state are required, so folding or unfolding a stack means
// sending its photos again. In the list 7, 3 the top photo is 7.
struct SetStack {
    StackId id;
    std::vector<PhotoId> photos;  // top photo first
    bool collapsed = false;
    friend bool operator==(const SetStack&, const SetStack&) = default;
};
struct SetCaptured {
    PhotoId id;
    // Free text in the form of Photo::captured; this type does not parse or check it as a date.
    std::optional<std::string> captured;
    friend bool operator==(const SetCaptured&, const SetCaptured&) = default;
};
struct SetAnalysis {
    PhotoId id;
    std::optional<model::Analysis> analysis;
    friend bool operator==(const SetAnalysis&, const SetAnalysis&) = default;
};
// Has no format field; an edit that may also change the format is a Relink.
struct SetFile {
    PhotoId id;
    std::string file_name;
    model::Source source;
    friend bool operator==(const SetFile&, const SetFile&) = default;
};
struct Relink {
    PhotoId id;
    std::string file_name;
    model::Source source;
    // Left out of the JSON when none. Absence reads back as none, so "keep the format" survives a
    // round trip, and an empty text stays distinct from it.
    std::optional<std::string> format;  // none keeps the photo's format
    friend bool operator==(const Relink&, const Relink&) = default;
};
// The facts read from the file's content, replaced together: width, height and file size are
// required even when just one differs. A missing "content_hash" reads as none, yet the key is
// written even then, while the two preview keys are omitted when unset.
struct SetContent {
    PhotoId id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Required, but 0 is a legal value: Photo::file_size uses it for a size not measured.
    std::uint64_t file_size = 0;
    std::optional<std::string> content_hash;
    std::optional<std::string> preview_only;  // why only the embedded preview shows
    // Goes with preview_only: preview_stamp gives the version text for a reason and empty text
    // without one. Empty already means "no stamp", so no optional is needed.
    std::string preview_checked;  // the program version that found it preview-only
    friend bool operator==(const SetContent&, const SetContent&) = default;
};
struct SetEmbeddedLens {
    PhotoId id;
    std::optional<Box<model::EmbeddedLens>> lens;
    friend bool operator==(const SetEmbeddedLens&, const SetEmbeddedLens&) = default;
};
// Plain doubles, where Photo::as_shot_wb holds a FinitePair, so this type does not itself demand
// finite values. A NaN in either makes the edit unequal to its own copy.
struct SetAsShotWb {
    PhotoId id;
    std::optional<std::pair<double, double>> wb;  // kelvin, then tint
    friend bool operator==(const SetAsShotWb&, const SetAsShotWb&) = default;
};
// Addressed by colour, not by an id: the name belongs to the catalog's label, not to one photo.
struct SetLabelName {
    // Red just gives a default-constructed edit a defined value; on reading the key is required,
    // so a missing label never turns into Red.
    model::ColorLabel label = model::ColorLabel::Red;
    std::optional<std::string> name;  // none: the built-in name
    friend bool operator==(const SetLabelName&, const SetLabelName&) = default;
};
struct SetBrowsed {
    std::string folder;
    std::optional<std::string> at;
    friend bool operator==(const SetBrowsed&, const SetBrowsed&) = default;
};
// Addressed by its path text. JSON without "info" is a valid removal, not an incomplete edit.
struct SetKeyword {
    std::string path;
    std::optional<keywords::KeywordInfo> info;  // none removes the list entry
    friend bool operator==(const SetKeyword&, const SetKeyword&) = default;
};
// Works like SetKeyword, with the folder text as the address: leaving out "record" removes it.
struct SetFolderRecord {
    std::string folder;
    std::optional<folders::FolderRecord> record;  // none removes the record
    friend bool operator==(const SetFolderRecord&, const SetFolderRecord&) = default;
};

namespace detail {
// Omission rule for SetContent's "preview_checked". Dropping the key loses nothing, because its
// absence reads back as empty text. Inside this namespace detail:: means ops::detail, so the
// similar model::detail::IsEmpty is not reached by that short name.
struct IsEmptyText {
    bool operator()(const std::string& v) const { return v.empty(); }
};
}  // namespace detail

// clang-format off
#define ZORVA_OP_RECORD(T, ...)                                       \
    constexpr auto json_record(std::type_identity<T>) {               \
        using R = T;                                                  \
        using json::field;                                            \
        return json::record(#T, __VA_ARGS__);                         \
    }
// clang-format on

ZORVA_OP_RECORD(AddPhoto, field("photo", &R::photo).required())
ZORVA_OP_RECORD(RemovePhoto, field("id", &R::id).required())
ZORVA_OP_RECORD(SetRating, field("id", &R::id).required(), field("rating", &R::rating).required())
ZORVA_OP_RECORD(SetFlag, field("id", &R::id).required(), field("flag", &R::flag).required())
ZORVA_OP_RECORD(SetLabel, field("id", &R::id).required(), field("label", &R::label))
ZORVA_OP_RECORD(SetDevelop, field("id", &R::id).required(), field("settings", &R::settings).required(),
                field("label", &R::label).required(), field("edited", &R::edited))
ZORVA_OP_RECORD(SetMeta, field("id", &R::id).required(), field("meta", &R::meta).required())
ZORVA_OP_RECORD(SetDeleted, field("id", &R::id).required(), field("deleted", &R::deleted).required())
ZORVA_OP_RECORD(SetLocal, field("id", &R::id).required(), field("local", &R::local).required())
ZORVA_OP_RECORD(SetVersions, field("id", &R::id).required(), field("versions", &R::versions).required())
ZORVA_OP_RECORD(SetHistory, field("id", &R::id).required(), field("history", &R::history).required())
ZORVA_OP_RECORD(PushHistory, field("id", &R::id).required(), field("step", &R::step).required())
ZORVA_OP_RECORD(SetHistoryCursor, field("id", &R::id).required(), field("cursor", &R::cursor))
ZORVA_OP_RECORD(AddAlbum, field("album", &R::album).required())
ZORVA_OP_RECORD(RemoveAlbum, field("id", &R::id).required())
ZORVA_OP_RECORD(RenameAlbum, field("id", &R::id).required(), field("name", &R::name).required())
ZORVA_OP_RECORD(MoveAlbum, field("id", &R::id).required(), field("parent", &R::parent))
ZORVA_OP_RECORD(SetAlbumOrder, field("id", &R::id).required(), field("order", &R::order))
ZORVA_OP_RECORD(SetAlbumPhotos, field("id", &R::id).required(), field("photos", &R::photos).required())
ZORVA_OP_RECORD(SetAlbumCover, field("id", &R::id).required(), field("cover", &R::cover))
ZORVA_OP_RECORD(SetAlbumRules, field("id", &R::id).required(), field("rules", &R::rules).required())
ZORVA_OP_RECORD(AddStack, field("stack", &R::stack).required())
ZORVA_OP_RECORD(RemoveStack, field("id", &R::id).required())
ZORVA_OP_RECORD(SetStack, field("id", &R::id).required(), field("photos", &R::photos).required(),
                field("collapsed", &R::collapsed).required())
ZORVA_OP_RECORD(SetCaptured, field("id", &R::id).required(), field("captured", &R::captured))
ZORVA_OP_RECORD(SetAnalysis, field("id", &R::id).required(), field("analysis", &R::analysis))
ZORVA_OP_RECORD(SetFile, field("id", &R::id).required(), field("file_name", &R::file_name).required(),
                field("source", &R::source).required())
ZORVA_OP_RECORD(Relink, field("id", &R::id).required(), field("file_name", &R::file_name).required(),
                field("source", &R::source).required(), field("format", &R::format).omit_if_none())
ZORVA_OP_RECORD(SetContent, field("id", &R::id).required(), field("width", &R::width).required(),
                field("height", &R::height).required(), field("file_size", &R::file_size).required(),
                field("content_hash", &R::content_hash), field("preview_only", &R::preview_only).omit_if_none(),
                field("preview_checked", &R::preview_checked).omit_when(detail::IsEmptyText{}))
ZORVA_OP_RECORD(SetEmbeddedLens, field("id", &R::id).required(), field("lens", &R::lens))
ZORVA_OP_RECORD(SetAsShotWb, field("id", &R::id).required(), field("wb", &R::wb))
ZORVA_OP_RECORD(SetLabelName, field("label", &R::label).required(), field("name", &R::name))
ZORVA_OP_RECORD(SetBrowsed, field("folder", &R::folder).required(), field("at", &R::at))
ZORVA_OP_RECORD(SetKeyword, field("path", &R::path).required(), field("info", &R::info))
ZORVA_OP_RECORD(SetFolderRecord, field("folder", &R::folder).required(), field("record", &R::record))

#undef ZORVA_OP_RECORD

}  // namespace zorva::catalog::ops
