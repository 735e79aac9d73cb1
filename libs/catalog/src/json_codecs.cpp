// The codecs of the catalog's other records, each compiled here once (see
// zorva/json/record_codec.h): one line per record type.
#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/folders/folder_record.h"
#include "zorva/catalog/folders/tree.h"
#include "zorva/catalog/journal/snapshot.h"
#include "zorva/catalog/journal/stats.h"
#include "zorva/catalog/keywords/keyword_info.h"
#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/keywords/listed_keyword.h"
#include "zorva/catalog/lock/library_lock.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/catalog/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace catalog;

// An explicit instantiation definition makes the compiler generate the codec's members in this
// translation unit, so each record type must be complete here, and its header has to be included
// above. A second instantiation definition for the same type elsewhere in the program would break
// the one-definition rule.
template struct Codec<query::Filter>;
template struct Codec<query::Sort>;
template struct Codec<keywords::KeywordInfo>;
template struct Codec<keywords::ListedKeyword>;
template struct Codec<keywords::KeywordNode>;
template struct Codec<folders::FolderRecord>;
template struct Codec<folders::FolderNode>;
template struct Codec<dates::DateRun>;
template struct Codec<dates::DateGroup>;
template struct Codec<lock::LockOwner>;
template struct Codec<journal::SnapHeader>;
template struct Codec<journal::SnapFile>;
template struct Codec<journal::SnapshotTiming>;
// Prefixes such as journal resolve through the using directive for catalog, which a record type
// from another namespace would not get.
template struct Codec<journal::PersistStats>;

}  // namespace zorva::json
