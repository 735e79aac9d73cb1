/*
 * Splits UTF-8 text at ICU's character boundaries and returns the pieces in order as views into
 * the caller's bytes, which must outlive them. If ICU fails during setup, the whole text comes
 * back as one cluster.
 */
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>

#include "zorva/base/unicode.h"

namespace zorva::base {

std::vector<std::string_view> grapheme_clusters(std::string_view utf8) {
  std::vector<std::string_view> clusters;
  if (utf8.empty()) return clusters;
  UErrorCode status = U_ZERO_ERROR;
  // Over UTF-8 text the iterator's positions are byte offsets into it.
  UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  const std::unique_ptr<UText, decltype(&utext_close)> owned(text, &utext_close);
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // ICU calls do nothing on an already failed status, so this also catches a failed open.
  if (U_FAILURE(status) || !breaks) {
    clusters.push_back(utf8);
    return clusters;
  }
  breaks->setText(text, status);
  if (U_FAILURE(status)) {
    clusters.push_back(utf8);
    return clusters;
  }
  int32_t start = breaks->first();
  // An "e" with a combining acute, then "x", has boundaries 0, 3 and 4: clusters of 3 and 1 bytes.
  for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
    clusters.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  return clusters;
}

}  // namespace zorva::base
