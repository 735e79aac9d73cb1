/*
 * Declares explicit instantiations of Codec for the catalog's record types, so a unit including
 * this header leaves the codecs' non-inline members to the linker. The describing headers come
 * first, because they supply the record types and the json_record overloads, which
 * argument-dependent lookup can find through std::type_identity of the record. A declaration here
 * needs one matching instantiation definition in the program; without it, a unit that uses the
 * codec can fail to link. Nothing runs here and no state is kept.
 */
#pragma once
// The library's record codecs are compiled in its codec units (src/json_codecs.cpp,
// src/model/json_codecs*.cpp, src/ops/json_codecs_*.cpp). A unit that includes the codecs'
// workings (zorva/json/record_codec.h) includes this too, so it calls these through their
// declarations instead of compiling them again.

#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/folders/folder_record.h"
#include "zorva/catalog/folders/tree.h"
#include "zorva/catalog/journal/snapshot.h"
#include "zorva/catalog/journal/stats.h"
#include "zorva/catalog/keywords/keyword_info.h"
#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/keywords/listed_keyword.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/develop/json_codecs.h"
#include "zorva/json/codec.h"
#include "zorva/meta/json_codecs.h"

namespace zorva::json {

// The photo record and its parts (src/model/json_codecs*.cpp).
extern template struct Codec<catalog::model::Analysis>;
// An instantiation declaration covers only the type it names, not types nested in it or held by
// it, so File and Demo need lines of their own.
extern template struct Codec<catalog::model::Source::File>;
extern template struct Codec<catalog::model::Source::Demo>;
extern template struct Codec<catalog::model::detail::FocusFields>;
extern template struct Codec<catalog::model::Meta>;
extern template struct Codec<catalog::model::Version>;
extern template struct Codec<catalog::model::HistoryStep>;
extern template struct Codec<catalog::model::Photo>;
extern template struct Codec<catalog::model::Album>;
extern template struct Codec<catalog::model::Stack>;

// The edit operations' alternatives (src/ops/json_codecs_*.cpp).
extern template struct Codec<catalog::ops::AddPhoto>;
// A new operation record needs a line here together with its definition in a codec unit; a line
// alone leaves its users with unresolved symbols.
extern template struct Codec<catalog::ops::RemovePhoto>;
extern template struct Codec<catalog::ops::SetRating>;
extern template struct Codec<catalog::ops::SetFlag>;
extern template struct Codec<catalog::ops::SetLabel>;
extern template struct Codec<catalog::ops::SetDevelop>;
extern template struct Codec<catalog::ops::SetMeta>;
extern template struct Codec<catalog::ops::SetDeleted>;
extern template struct Codec<catalog::ops::SetLocal>;
extern template struct Codec<catalog::ops::SetVersions>;
extern template struct Codec<catalog::ops::SetHistory>;
extern template struct Codec<catalog::ops::PushHistory>;
extern template struct Codec<catalog::ops::SetHistoryCursor>;
extern template struct Codec<catalog::ops::AddAlbum>;
extern template struct Codec<catalog::ops::RemoveAlbum>;
extern template struct Codec<catalog::ops::RenameAlbum>;
extern template struct Codec<catalog::ops::MoveAlbum>;
extern template struct Codec<catalog::ops::SetAlbumOrder>;
extern template struct Codec<catalog::ops::SetAlbumPhotos>;
extern template struct Codec<catalog::ops::SetAlbumCover>;
extern template struct Codec<catalog::ops::SetAlbumRules>;
extern template struct Codec<catalog::ops::AddStack>;
extern template struct Codec<catalog::ops::RemoveStack>;
extern template struct Codec<catalog::ops::SetStack>;
extern template struct Codec<catalog::ops::SetCaptured>;
extern template struct Codec<catalog::ops::SetAnalysis>;
extern template struct Codec<catalog::ops::SetFile>;
extern template struct Codec<catalog::ops::Relink>;
extern template struct Codec<catalog::ops::SetContent>;
extern template struct Codec<catalog::ops::SetEmbeddedLens>;
extern template struct Codec<catalog::ops::SetAsShotWb>;
extern template struct Codec<catalog::ops::SetLabelName>;
extern template struct Codec<catalog::ops::SetBrowsed>;
extern template struct Codec<catalog::ops::SetKeyword>;
extern template struct Codec<catalog::ops::SetFolderRecord>;

// The rest (src/json_codecs.cpp).
extern template struct Codec<catalog::query::Filter>;
extern template struct Codec<catalog::query::Sort>;
extern template struct Codec<catalog::keywords::KeywordInfo>;
// Both keys of this record are required, while those inside "info" are optional:
// {"path":"Places","info":{}} reads as an entry with default attributes, but {"path":"Places"} is
// refused.
extern template struct Codec<catalog::keywords::ListedKeyword>;
// The record holds a vector of its own type, so this one codec serves every depth of the tree.
// Counts do not add up across levels: a photo with Places|Paris and Places|Rome adds one to each
// city and only one to Places.
extern template struct Codec<catalog::keywords::KeywordNode>;
extern template struct Codec<catalog::folders::FolderRecord>;
extern template struct Codec<catalog::folders::FolderNode>;
extern template struct Codec<catalog::dates::DateRun>;
extern template struct Codec<catalog::dates::DateGroup>;
extern template struct Codec<catalog::lock::LockOwner>;
// Kept apart from SnapFile so that format and version are judged before the catalog is decoded: a
// version 10 file can be refused as newer even if its catalog has a shape this code cannot read.
extern template struct Codec<catalog::journal::SnapHeader>;
extern template struct Codec<catalog::journal::SnapFile>;
// PersistStats nests this record under "lastSnapshot", so changing a key here changes that output
// too.
extern template struct Codec<catalog::journal::SnapshotTiming>;
extern template struct Codec<catalog::journal::PersistStats>;

}  // namespace zorva::json
