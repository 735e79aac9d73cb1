// The codecs of the edit operations on albums and stacks, each compiled here once
// (see zorva/json/record_codec.h): one line per record type. The operations' codecs are
// spread over three units so that they compile in parallel.
#include "zorva/catalog/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace catalog::ops;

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

}  // namespace zorva::json
