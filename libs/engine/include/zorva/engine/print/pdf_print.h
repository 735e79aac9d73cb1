#pragma once
// Printing into a PDF file, the one way the print command and the print view's task share. The
// job is made ready on the session's thread (`prepare_pdf_print`) and then run on any thread: each
// page is composed, converted through the colour job, compressed and written before the next
// is begun, into a part file beside the target that replaces it only once whole. So only one
// page is held at a time, and the run takes that page's working memory from the export gate
// of the memory budget.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/print/error.h"

namespace zorva::engine {
class Session;
}
namespace zorva::engine::originals {
class OriginalGuard;
}
namespace zorva::print::template_ {
struct PrintSettings;
}

namespace zorva::engine::print_job {

// Bytes held per page pixel while a page is converted: the page (6), the copy of its inked
// part (6) and, for four inks at 16 bits, the device samples and the PDF image (8 each).
inline constexpr std::uint64_t PAGE_WORK_BYTES_PER_PIXEL = 28;

struct Printed {
    std::string path;
    std::uint64_t pages = 0;
    std::uint64_t photos = 0;
    std::uint64_t bytes = 0;  // of the file written
};

struct PdfPrint {
    Prepared prepared;
    std::string path;  // exactly as given
    std::string title;
    std::uint64_t photos = 0;
    std::shared_ptr<const originals::OriginalGuard> guard;

    // The working memory the run takes from the export gate.
    std::uint64_t gate_bytes() const;

    // `progress` as Prepared::run takes it; when it answers no the print stops with "Print
    // cancelled". A failed or stopped print leaves the target as it was and no part file.
    print::PrintResult<Printed> run(const Progress& progress) &&;
};

// The path's file stem when it is text, else "Print".
std::string pdf_title(const std::string& path);

// A copy of the settings prepared for the photos, after their colour job was built once so
// that an unusable printer profile is refused before anything renders. The caller has checked
// the path as a write target; the job checks it again before the file replaces the target.
print::PrintResult<PdfPrint> prepare_pdf_print(Session& session, std::string path,
                                               const print::template_::PrintSettings& settings,
                                               std::span<const catalog::model::PhotoId> photos);

}  // namespace zorva::engine::print_job
