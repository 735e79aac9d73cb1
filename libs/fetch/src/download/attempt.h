#pragma once
// One attempt at one file from one address, and what it ends in: done, retry on the same
// mirror, next mirror, cancelled, or fatal (a local file-system failure).

#include <cstdint>
#include <filesystem>
#include <string>

#include "zorva/fetch/download.h"
#include "zorva/fetch/http/url.h"

namespace zorva::fetch::detail {

enum class Outcome : std::uint8_t { Done, Retry, NextMirror, Cancelled, Fatal };

struct Attempt {
    Outcome outcome = Outcome::Done;
    std::string text;  // the failure, or the Io message of a fatal end
    base::ErrorKind fatal_kind = base::ErrorKind::Io;
};

// What the progress reports of the whole set start from.
struct SetProgress {
    std::uint64_t on_disk = 0;  // bytes of the set's finished files
    std::uint64_t total = 0;    // bytes of the set, as far as known
};

Attempt fetch_file(const FileSpec& file, const std::string& address, const std::string& source,
                   const std::filesystem::path& folder, const Options& options, const std::atomic<bool>& cancel,
                   const ProgressCallback& progress, const SetProgress& set);

// How a client error sorts: Url, Connect and Tls move on, Stalled, Protocol and Io retry.
Attempt http_fail(const http::HttpError& error);

// The display form of an address, or "mirror" when it is not one: no query reaches a log.
std::string short_form(const std::string& address);

// "{path}: {the system's text for err}".
std::string path_error(const std::filesystem::path& path, int err);

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

}  // namespace zorva::fetch::detail
