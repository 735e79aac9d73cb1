// A print from its prepared pages to its file: composed, converted and written one page at a
// time into a part file, which replaces the target only once the document is whole.

#include "zorva/engine/print/pdf_print.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "vocabulary.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/print/output.h"
#include "zorva/print/print_color_job.h"
#include "zorva/print/template.h"

namespace zorva::engine::print_job {

namespace {

std::unexpected<PrintError> file_failure(int err, const std::string& path) {
    return failure(base::kind_of_errno(err), fmt::format("{}: {}", base::to_valid_utf8(path), std::strerror(err)));
}

// Waits at the gate on a background thread; elsewhere (the command's own thread) the bytes are
// counted without waiting.
memory::Permit page_permit(std::uint64_t bytes) {
    auto& gate = memory::export_gate();
    return memory::background() ? gate.acquire(bytes) : gate.add(bytes);
}

}  // namespace

std::string pdf_title(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    if (stem.empty() || !base::is_valid_utf8(stem)) return "Print";
    return stem;
}

std::uint64_t PdfPrint::gate_bytes() const {
    if (prepared.page_sizes.empty()) return 0;
    const auto [w, h] = prepared.page_sizes.front();
    return std::uint64_t{w} * h * PAGE_WORK_BYTES_PER_PIXEL;  // below 2^63: a page is at most 10^8 pixels
}

PrintResult<PdfPrint> prepare_pdf_print(Session& session, std::string path, const template_::PrintSettings& settings,
                                  std::span<const catalog::model::PhotoId> photos) {
    // An unusable printer profile is told before anything renders.
    if (auto color = print::print_color::PrintColorJob::create(settings.job.color); !color)
        return std::unexpected(std::move(color.error()));
    std::string title = pdf_title(path);
    auto prepared = prepare(session, settings, photos);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return PdfPrint{std::move(*prepared), std::move(path), std::move(title), photos.size(), WriteChecks{session}.original_guard()};
}

PrintResult<Printed> PdfPrint::run(const Progress& progress) && {
    const memory::Permit permit = page_permit(gate_bytes());
    const print::print_color::PrintColorSettings color = prepared.color;
    // The file is opened with the first page, so a print that fails before it leaves nothing.
    std::optional<slideshow_export::PartFile> part;
    std::optional<output::PageWriter<print::pdf::FileSink>> writer;
    auto composed = std::move(prepared).run_into(progress, [&](PageRaster page) -> PrintResult<void> {
        if (!writer) {
            auto created = slideshow_export::PartFile::create(std::filesystem::path(path));
            if (!created) return std::unexpected(PrintError(std::move(created.error())));
            part.emplace(std::move(created->first));
            print::pdf::FileSink sink(std::move(created->second));
            auto made = output::PageWriter<print::pdf::FileSink>::create(std::move(sink), color, title);
            if (!made) return std::unexpected(std::move(made.error()));
            writer.emplace(std::move(*made));
        }
        return writer->page(page);
    });
    if (!composed) return std::unexpected(std::move(composed.error()));
    if (!writer) return invalid("nothing to print");
    const std::uint64_t pages = writer->pages();
    auto file = std::move(*writer).finish();
    if (!file) return std::unexpected(std::move(file.error()));
    struct stat st {};
    if (::fdatasync(file->fd()) != 0 || ::fstat(file->fd(), &st) != 0) return file_failure(errno, path);
    if (::close(file->release()) != 0) return file_failure(errno, path);
    // The file may have appeared meanwhile.
    if (auto refused = guard->check(path)) return invalid(std::move(*refused));
    if (auto done = std::move(*part).commit(*guard); !done) return std::unexpected(PrintError(std::move(done.error())));
    return Printed{std::move(path), pages, photos, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace zorva::engine::print_job
