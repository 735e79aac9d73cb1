// The codecs of the edit operations on photos' records and their versions and history, each compiled here once
// (see zorva/json/record_codec.h): one line per record type. The operations' codecs are
// spread over three units so that they compile in parallel.
#include "zorva/catalog/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace catalog::ops;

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

}  // namespace zorva::json
