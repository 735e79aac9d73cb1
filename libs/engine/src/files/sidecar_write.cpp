// The XMP sidecars kept in step with the catalog: one photo's sidecar written from its record,
// the automatic writes at the end of a command, and the retry of those that failed.

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/engine/files/availability.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sidecar_writer.h"
#include "zorva/engine/files/sidecars.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine {

namespace fs = std::filesystem;
namespace zm = catalog::model;

namespace {

constexpr std::string_view SIDECAR_LOG = "zorva_engine::sidecar";

// The sidecar of that form, then the same with the "XMP" spelling.
void add_spellings(std::vector<std::string>& out, const fs::path& photo, SidecarNaming form) {
    // For IMG_1.CR2 the full form gives IMG_1.CR2.xmp and IMG_1.CR2.XMP, the stem form IMG_1.xmp
    // and IMG_1.XMP. The lower-case spelling comes first because write_for takes the first
    // candidate as its default target.
    fs::path lower = photo;
    if (form == SidecarNaming::Full)
        lower += ".xmp";
    else
        lower.replace_extension("xmp");
    fs::path upper = lower;
    upper.replace_extension("XMP");
    out.push_back(lower.native());
    out.push_back(upper.native());
}

// A photo the automatic writes leave alone: none, a virtual copy, or no file.
bool has_own_file(const zm::Photo* photo) { return photo && !photo->copy_of && photo->source.as_file(); }

EngineError missing_original(const zm::Photo& photo) {
    return EngineError::Message{fmt::format("{}: the original {} is missing; no XMP sidecar is written",
                                            photo.file_name, photo.source.as_file()->path)};
}

}  // namespace

// Prepares one sidecar write without doing it: checks the photo, gathers the names its sidecar may
// have, finishes pending repairs on them, picks the target and builds the packet. The result goes
// to write_one, either at once or through the background writer. The order matters, as the target
// is chosen by which files exist, and the repairs may change that.
std::expected<sidecar::Write, EngineError> Sidecars::write_for(PhotoId id, const sidecar::StemOwners& owners) {
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(catalog::CatalogError::no_such_photo(id));
    if (photo->copy_of)
        return std::unexpected(EngineError::Message{
            fmt::format("{} is a virtual copy: its settings live only in the library", photo->file_name)});
    const auto* file = photo->source.as_file();
    if (!file) return std::unexpected(EngineError::Message{fmt::format("{} is not a file on disk", photo->file_name)});
    const fs::path path(file->path);
    struct stat st {};
    // A relative path is refused before the disk is asked. An original that is gone and one that
    // is no regular file give the same error, so no sidecar is written for a photo that is not
    // there.
    if (!path.is_absolute() || session_.file_calls.stat(path, st, true) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(missing_original(*photo));

    // Names of the chosen form come first, then those of the other form, so that an existing
    // sidecar is kept up rather than a second one started. With Stem chosen for IMG_1.CR2 and only
    // IMG_1.CR2.xmp on disk, that file becomes the target.
    const SidecarNaming chosen = owners.naming(*photo, session_.library.prefs.sidecar_naming);
    const SidecarNaming other = chosen == SidecarNaming::Full ? SidecarNaming::Stem : SidecarNaming::Full;
    std::vector<std::string> candidates;
    add_spellings(candidates, path, chosen);
    // The stem name of a stem that belongs to someone else is theirs: never a candidate.
    if (other == SidecarNaming::Full || owners.naming(*photo, SidecarNaming::Stem) == SidecarNaming::Stem)
        add_spellings(candidates, path, other);
    const std::string& default_target = candidates.front();
    const auto unfinished = [&](base::ErrorCause why) {
        return std::unexpected(as_message(prefixed(default_target + ": unfinished XMP repair", std::move(why))));
    };

    // The check covers all candidates and not just the default, since any of them may turn out to
    // be the target.
    if (auto valid = SidecarRepairs{session_}.validate_sidecar_packets_for_paths(candidates); !valid)
        return unfinished(base::ErrorCause::of(valid.error()));
    // Sidecar moves an interrupted file move left behind are finished before anything is written.
    if (auto done = rename::retry_sidecars_for_paths(*session_.files, session_.pending_sidecars, candidates); !done)
        return unfinished(done.error());
    // Steps on the undo and redo stacks carry sidecar moves of their own, which may concern the
    // same names, so both stacks are gone through as well.
    for (auto* stack : {&session_.library.stacks.undo, &session_.library.stacks.redo})
        for (auto& step : *stack)
            if (auto done = rename::retry_sidecars_for_paths(*session_.files, step.sidecars, candidates); !done)
                return unfinished(done.error());

    // An existing file under its own spelling first, so that a volume that ignores case
    // keeps IMG_1.XMP rather than gaining IMG_1.xmp beside it.
    std::vector<std::string> existing;
    for (const auto& candidate : candidates)
        if (session_.files->is_file(candidate)) existing.push_back(candidate);
    // With no candidate on disk the default name is used for a new file. Otherwise the first one
    // that listed() confirms wins, and if it confirms none, the first that exists.
    std::string target = default_target;
    if (!existing.empty()) {
        const auto listed = std::find_if(existing.begin(), existing.end(), [&](const std::string& c) { return session_.files->listed(c); });
        target = listed != existing.end() ? *listed : existing.front();
    }
    // The chosen target is checked once more, now that the retries above have run.
    const std::string one[] = {target};
    if (auto valid = SidecarRepairs{session_}.validate_sidecar_packets_for_paths(one); !valid) return std::unexpected(std::move(valid.error()));

    // Looked up again after the repairs, so that the packet is built from the record the catalog
    // holds now and not through the earlier pointer.
    photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(catalog::CatalogError::no_such_photo(id));
    return sidecar::Write{id, target, sidecar::sidecar_packet_with(*photo, session_.library.catalog, false), session_.now()};
}

// Writes on the calling thread and returns when the file is done. The waiting list is left to the
// caller: retry_unsaved takes the photo off it after a success.
std::expected<sidecar::SidecarSaved, EngineError> Sidecars::save_with(PhotoId id,
                                                                              const sidecar::StemOwners& owners) {
    auto write = write_for(id, owners);
    if (!write) return std::unexpected(std::move(write.error()));
    auto contents = sidecar::write_one(session_.file_calls, *write);
    if (!contents) return std::unexpected(as_message(std::move(contents.error())));
    // The repairs are told of the text just written, as note_written does for writes that went
    // through a batch.
    SidecarRepairs{session_}.note_sidecar_write(write->target.string(), contents->text);
    return sidecar::SidecarSaved{write->target, contents->merged, std::move(contents->backup)};
}

// A photo can fail at two points, and both put it on the waiting list: here, when its write cannot
// be prepared, and in note_written, when the write itself fails. The owners are worked out once
// for all ids, as that walks the whole catalog.
void Sidecars::auto_write(std::span<const PhotoId> ids) {
    if (ids.empty()) return;
    const auto owners = sidecar::StemOwners::among(session_.library.catalog, ids);
    std::vector<sidecar::Write> batch;
    for (const PhotoId id : ids) {
        const auto* photo = session_.library.catalog.find_photo(id);
        if (!has_own_file(photo)) continue;
        // A volume known to be gone is not asked again here: the photo waits for the retry.
        auto write = session_.media.availability().is_offline(photo->source.as_file()->path)
                         ? std::expected<sidecar::Write, EngineError>(std::unexpected(missing_original(*photo)))
                         : write_for(id, owners);
        if (!write) {
            base::log::warn(SIDECAR_LOG, "auto-write XMP: " + write.error().message());
            // Kept for a later try: ready_again offers the photo once its original is known to be
            // there.
            session_.library.waiting_sidecars.insert(id);
            continue;
        }
        batch.push_back(std::move(*write));
    }
    write_batch(std::move(batch));
}

void Sidecars::auto_write_ops(std::span<const catalog::Op> ops) {
    std::vector<PhotoId> ids;
    for (const auto& op : ops) sidecar::op_photos(op, ids);
    auto_write(ids);
}

void Sidecars::auto_write_since(std::size_t from) {
    // Also keeps subspan within its bounds. With five operations queued and from at 3, the last
    // two are written; from at 5 writes nothing.
    if (from >= session_.library.queued.size()) return;
    auto_write_ops(std::span(session_.library.queued).subspan(from));
}

// Picks the waiting photos worth another try but leaves them on the list; they come off when a
// write succeeds. Photos that no longer have a file of their own are dropped here, and the whole
// list is when automatic writing is off.
std::vector<PhotoId> Sidecars::ready_again() {
    auto& waiting = session_.library.waiting_sidecars;
    if (!session_.library.prefs.auto_xmp) {
        waiting.clear();
        return {};
    }
    std::vector<PhotoId> ready;
    // The loop runs over a copy because it erases from the list as it goes.
    for (const PhotoId id : std::vector<PhotoId>(waiting.begin(), waiting.end())) {
        const auto* photo = session_.library.catalog.find_photo(id);
        if (!has_own_file(photo)) {
            waiting.erase(id);
            continue;
        }
        // Only a volume known to be there is touched: an offline card costs no waits here.
        if (session_.media.availability().exists(photo->source.as_file()->path) == Availability::Answer::yes) ready.push_back(id);
    }
    return ready;
}

std::size_t Sidecars::retry_unsaved() {
    // Waits for the background writer first, so that its outcomes are on the waiting list before
    // the list is read and its writes do not overlap with those made here.
    settle();
    const auto ready = ready_again();
    if (ready.empty()) return 0;
    const auto owners = sidecar::StemOwners::among(session_.library.catalog, ready);
    std::size_t written = 0;
    for (const PhotoId id : ready) {
        if (auto saved = save_with(id, owners); saved) {
            session_.library.waiting_sidecars.erase(id);
            ++written;
        } else {
            // The photo is still on the waiting list, so a failure needs no more than a line in
            // the log.
            base::log::debug(SIDECAR_LOG, "retry XMP: " + saved.error().message());
        }
    }
    return written;
}

// The counterpart of retry_unsaved that does not wait for the writer: it notes the results that
// are ready and hands the new writes over as a batch.
void Sidecars::retry_unsaved_in_background() {
    take();
    // While the writer has work, a waiting photo may already be in its queue and would be written
    // twice.
    if (session_.sidecar_writer_ && session_.sidecar_writer_->busy()) return;
    const auto ready = ready_again();
    if (ready.empty()) return;
    const auto owners = sidecar::StemOwners::among(session_.library.catalog, ready);
    std::vector<sidecar::Write> batch;
    for (const PhotoId id : ready) {
        auto write = write_for(id, owners);
        if (!write) {
            base::log::debug(SIDECAR_LOG, "retry XMP: " + write.error().message());
            continue;
        }
        // Tells note_written that the photo is on the waiting list already, so another failure is
        // logged quietly and adds nothing.
        write->retry = true;
        batch.push_back(std::move(*write));
    }
    write_batch(std::move(batch));
}

void Sidecars::write_batch(std::vector<sidecar::Write> batch) {
    if (batch.empty()) return;
    // The desktop hands the batch to the writer thread, created on first use, and the outcomes are
    // noted later by take or settle. Elsewhere the files are written here, and each outcome is
    // noted before the next write.
    if (session_.desktop) {
        if (!session_.sidecar_writer_) session_.sidecar_writer_ = std::make_shared<sidecar::Writer>(session_.long_threads);
        // The generation travels with the batch so that note_written can tell which library asked
        // for it.
        session_.sidecar_writer_->add(session_.library.generation, session_.file_calls, std::move(batch));
        return;
    }
    for (auto& write : batch) {
        auto outcome = sidecar::write_one(session_.file_calls, write);
        note_written({write.photo, std::move(write.target), std::move(outcome), session_.library.generation, write.retry});
    }
}

// Brings one finished write back into the library's state: a success is noted with the repairs and
// takes the photo off the waiting list, a first failure puts it there.
void Sidecars::note_written(sidecar::Written written) {
    // A write asked for by a library that is no longer open is none of this one's.
    if (written.generation != session_.library.generation) return;
    if (written.outcome) {
        SidecarRepairs{session_}.note_sidecar_write(written.target.string(), written.outcome->text);
        session_.library.waiting_sidecars.erase(written.photo);
        return;
    }
    if (written.retry) {
        base::log::debug(SIDECAR_LOG, "retry XMP: " + written.outcome.error().message);
        return;
    }
    base::log::warn(SIDECAR_LOG, "auto-write XMP: " + written.outcome.error().message);
    session_.library.waiting_sidecars.insert(written.photo);
}

// Blocks until the writer has nothing left, then notes what it finished. The writer thread itself
// does not touch the library; that happens here and in take, on the caller's thread.
void Sidecars::settle() {
    if (!session_.sidecar_writer_) return;
    for (auto& written : session_.sidecar_writer_->wait()) note_written(std::move(written));
}

// Notes the results that are ready and leaves writes still under way for a later call.
void Sidecars::take() {
    if (!session_.sidecar_writer_) return;
    for (auto& written : session_.sidecar_writer_->take()) note_written(std::move(written));
}

}  // namespace zorva::engine
