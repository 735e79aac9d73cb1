#pragma once
// Where the SAM 3 model's files come from: their names, sizes and size limits, and the one
// table of what only the publisher can give (the files' SHA-256 digests and the built-in
// mirror's base address). That table is empty in this build: nothing there is guessed, so a
// download needs a mirror the user names, and each file is checked by its exact size alone.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorva::segment::fetch {

// The variables that add mirrors and give the download's bearer token.
inline constexpr const char* MIRRORS_VARIABLE = "ZORVA_SAM3_MIRRORS";
inline constexpr const char* TOKEN_VARIABLE = "ZORVA_SAM3_TOKEN";

struct ModelFile {
    std::string_view name;
    std::uint64_t size = 0;
    std::uint64_t limit = 0;  // the largest size accepted
};

// The files in the order they are fetched.
inline constexpr std::array<ModelFile, 3> MODEL_DOWNLOAD{{
    {"vocab.json", 862'328, 4'294'967'296},
    {"merges.txt", 524'619, 4'294'967'296},
    {"model.safetensors", 3'440'988'112, 3'440'988'112},
}};

// What the model's publisher gives: an empty text is not known in this build.
struct Published {
    std::string_view mirror_base;              // an https address
    std::array<std::string_view, 3> sha256{};  // of MODEL_DOWNLOAD's files, lower-case hexadecimal
};
inline constexpr Published PUBLISHED{};

// The answer to a download with no mirror to fetch from.
std::string no_mirrors_message();

}  // namespace zorva::segment::fetch
