// The denoise-model manager: a pinned download fetched from its full address.

#include "zorva/engine/downloads/model_download.h"

#include "manager_impl.h"
#include "zorva/denoise_core/manifest/known.h"

namespace zorva::engine::model_download {

// The source is the file's complete address, so the file name serves for the staged copy and is
// not needed to build the address.
downloads::Wanted Traits::wanted(const Record& download) {
    return {download.id, download.url, download.file_name, download.sha256, download.size_bytes};
}

downloads::Transfer Traits::default_transfer() {
    return [](const fetch::FileSpec& file, const std::string& address, const std::filesystem::path& folder,
              const fetch::Options& options, const std::atomic<bool>& cancel, const fetch::ProgressCallback& progress) {
        // The address goes to download_url as it stands, unlike a base to which a file name is
        // added.
        return fetch::download_url(file, address, folder, options, cancel, progress);
    };
}

}  // namespace zorva::engine::model_download

namespace zorva::engine::downloads {
// Compiles the manager's members for this kind of model here, where their definitions are visible,
// for users of the public header to link against.
template class Manager<model_download::Traits>;
}
