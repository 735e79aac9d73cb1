// The codecs of the edit operations' alternatives, each compiled here once (see
// zorva/json/record_codec.h): one line per record type.
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace catalog::ops;

// Each line is an explicit instantiation definition: the compiler emits that Codec's members in
// this unit, so the record must be a complete type here, which the headers above provide. Batch
// has no line, because Codec<Op> writes and reads a batch's members itself.
template struct Codec<AddPhoto>;
template struct Codec<RemovePhoto>;
template struct Codec<SetRating>;
template struct Codec<SetFlag>;
template struct Codec<SetLabel>;
template struct Codec<SetDevelop>;
template struct Codec<SetMeta>;
template struct Codec<SetDeleted>;
template struct Codec<SetLocal>;
template struct Codec<SetVersions>;
template struct Codec<SetHistory>;
template struct Codec<PushHistory>;
template struct Codec<SetHistoryCursor>;
// From here on come the records for albums and stacks.
template struct Codec<AddAlbum>;
template struct Codec<RemoveAlbum>;
template struct Codec<RenameAlbum>;
template struct Codec<MoveAlbum>;
template struct Codec<SetAlbumOrder>;
template struct Codec<SetAlbumPhotos>;
template struct Codec<SetAlbumCover>;
template struct Codec<SetAlbumRules>;
template struct Codec<AddStack>;
template struct Codec<RemoveStack>;
template struct Codec<SetStack>;
// The remaining records deal with files, captures, labels, keywords and folders; an operation with
// plain fields needs such a line, while its tag and its place in the variant are kept in Op.
template struct Codec<SetCaptured>;
template struct Codec<SetAnalysis>;
template struct Codec<SetFile>;
template struct Codec<Relink>;
template struct Codec<SetContent>;
template struct Codec<SetEmbeddedLens>;
template struct Codec<SetAsShotWb>;
template struct Codec<SetLabelName>;
template struct Codec<SetBrowsed>;
template struct Codec<SetKeyword>;
template struct Codec<SetFolderRecord>;

}  // namespace zorva::json
