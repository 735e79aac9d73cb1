// Preparing one batch of an import: names that are not text refused, files the library holds
// by path, then the rest probed
// (or an unchanged earlier probe reused) and decided one by one in file order: duplicates by
// content, sidecars read, and copies and moves planned into dated folders under new names.
// The plan runs only when a later file could collide with a waiting transfer (same content, or
// a name that may come out the same), and once at the end.
#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "zorva/base/ascii.h"
#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/path_text.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/probe.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session/memory.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/fsx/read.h"

namespace zorva::engine::import {

namespace fs = std::filesystem;
using catalog::model::Photo;
using catalog::model::PhotoId;

// The items of the files decided so far, an empty slot for each waiting transfer's result.
struct Plan {
    std::uint64_t batch = 0;  // of the import's record
    std::vector<std::optional<PreparedItem>> slots;
    std::vector<Transfer> transfers;
    std::unordered_set<std::string> hashes;  // of the waiting transfers
    std::unordered_set<std::string> keys;

    void add(Transfer transfer) {
        if (transfer.probe.content_hash) hashes.insert(*transfer.probe.content_hash);
        keys.insert(transfer.name_key);
        slots.emplace_back(std::nullopt);
        transfers.push_back(std::move(transfer));
    }
};

namespace {

constexpr std::string_view PREPARE_LOG = "zorva_engine::import";
constexpr std::string_view INSIDE_NOTE = "already inside the destination or the library: added where it is";
constexpr std::string_view NOT_NOTED =
    "the library folder could not note the import before copying (is it full or read-only?); nothing was copied "
    "and the original is untouched";
constexpr std::string_view LINK_NOTE =
    "a symbolic link: the file it points to was copied, the link and its target stay";
constexpr std::string_view THROUGH_LINK_NOTE =
    "reached through the symbolic link {}: the file was copied, the original stays";

std::string file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return base::to_valid_utf8(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// How the sidecar's white balance is read: as for the photo record the file becomes.
foreign::crs::Target xmp_target_of(const ProbeInfo& probe) {
    using Kind = foreign::crs::Target::Kind;
    if (!probe.raw || probe.preview_reason) return {Kind::Rendered};
    return {catalog::model::relative_wb_camera(probe.format, probe.meta.camera) ? Kind::RawRelative : Kind::RawKelvin};
}

// The sidecar's text, else for a raw the packet the probe found inside it.
std::optional<std::string> packet_of(const std::string& path, const ProbeInfo& probe, SidecarNaming naming) {
    if (const auto found = sidecar::find_sidecar(path, naming))
        if (auto bytes = fsx::read_regular(*found, sidecar::MAX_SIDECAR_BYTES)) return std::move(*bytes);
    if (probe.raw && probe.xmp) return probe.xmp;
    return std::nullopt;
}

bool is_symlink_entry(const fs::path& path, const FileCalls& calls) {
    struct stat st {};
    return calls.stat(path, st, false) == 0 && S_ISLNK(st.st_mode);
}

// The first folder on the way to a file that is a symbolic link, each folder asked once per
// batch. A move removes what it took, and through a link that may lie anywhere.
class LinkedFolders {
public:
    explicit LinkedFolders(const FileCalls& calls) : calls_(calls) {}
    std::optional<fs::path> above(const fs::path& file) {
        std::error_code ec;
        const fs::path whole = fs::absolute(file, ec);
        fs::path folder;
        const fs::path parent = (ec ? file : whole).parent_path();
        for (const fs::path& part : parent) {
            folder /= part;
            auto [at, fresh] = links_.try_emplace(folder.native(), false);
            if (fresh) at->second = is_symlink_entry(folder, calls_);
            if (at->second) return folder;
        }
        return std::nullopt;
    }

private:
    const FileCalls& calls_;
    std::unordered_map<std::string, bool> links_;
};

// The catalog as the job was built turned into its indexes by path and by content, once.
void index_snapshot(ImportJob& job) {
    if (!job.snapshot) return;
    for (const auto& [id, photo] : job.snapshot->photos()) {
        if (job.ignore_deleted && photo->deleted) continue;
        if (const auto* file = photo->source.as_file()) job.path_index[path_lookup_key(file->path)] = {id, photo->local};
        if (photo->content_hash) job.content_index[*photo->content_hash] = id;
    }
    job.snapshot.reset();
}

// Pass 1: what the library holds by path is never probed. Decides those files (and names
// that are not text) into `out`; the rest, in order, are returned.
std::vector<std::string> decide_by_path(ImportJob& job, std::span<const std::string> files, Prepared& out) {
    std::vector<std::string> rest;
    for (const auto& file : files) {
        // A name that is not text would enter the catalog as another file's name.
        if (!base::is_valid_utf8(file)) {
            out.items.emplace_back(FailedItem{base::to_valid_utf8(file), catalog::path_text(file).error().message()});
            job.counters.decided->fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const auto hit = job.path_index.empty() ? job.path_index.end() : job.path_index.find(path_lookup_key(file));
        if (hit == job.path_index.end()) {
            rest.push_back(file);
            continue;
        }
        if (!hit->second.local || job.options.local) {
            out.items.emplace_back(DuplicateItem{hit->second.photo, base::to_valid_utf8(file), std::nullopt, "path"});
        } else {
            out.items.emplace_back(AdoptItem{hit->second.photo});
            hit->second.local = false;  // the same path again is a duplicate
        }
        job.counters.decided->fetch_add(1, std::memory_order_relaxed);
    }
    return rest;
}

// Probing, reusing what is still true of an unchanged file.
std::vector<std::optional<ProbeResult>> probe_rest(ImportJob& job, const std::vector<std::string>& rest,
                                                   const base::CancelFlag& cancel) {
    std::vector<std::optional<ProbeResult>> results(rest.size());
    std::vector<std::string> to_probe;
    std::vector<std::size_t> probe_slots;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (auto cached = job.probe_cache.extract(rest[i])) {
            const auto now = file_facts(rest[i]);
            if (now && still_valid(cached.mapped(), now)) {
                results[i] = std::move(cached.mapped().info);
                continue;
            }
        }
        to_probe.push_back(rest[i]);
        probe_slots.push_back(i);
    }
    job.counters.to_probe->fetch_add(to_probe.size(), std::memory_order_relaxed);
    auto probed = probe_all(job.prober.get(), to_probe, cancel, *job.counters.probed);
    for (std::size_t k = 0; k < probed.size(); ++k) results[probe_slots[k]] = std::move(probed[k]);
    memory::release();
    return results;
}

// What pass 2 shares across the batch's files.
struct Deciding {
    ImportJob& job;
    Prepared& out;
    const base::CancelFlag& cancel;
    Plan plan{};
    LinkedFolders linked;
    bool placing;

    Deciding(ImportJob& j, Prepared& o, const base::CancelFlag& c)
        : job(j), out(o), cancel(c), linked(j.calls), placing(j.destination && j.mode != ImportMode::Add) {
        plan.batch = out.batch;
    }
    void decided() { job.counters.decided->fetch_add(1, std::memory_order_relaxed); }
    bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

// A file whose content the library (or this import) holds already is a duplicate; a waiting
// transfer of the same content runs first. True when the file is decided so.
bool duplicate_by_content(Deciding& d, const ProbeInfo& probe, const std::string& shown) {
    if (d.job.options.local || !probe.content_hash) return false;
    if (d.plan.hashes.contains(*probe.content_hash)) d.job.run_plan(d.plan, d.out.items, d.cancel);
    const auto hit = d.job.content_index.find(*probe.content_hash);
    if (hit == d.job.content_index.end()) return false;
    d.plan.slots.emplace_back(DuplicateItem{hit->second, shown, probe.content_hash, "content"});
    d.decided();
    return true;
}

std::optional<sidecar::SidecarData> sidecar_of(const ImportJob& job, const std::string& file, const ProbeInfo& probe,
                                               const std::string& shown) {
    const auto packet = packet_of(file, probe, job.sidecar_naming);
    if (!packet) return std::nullopt;
    auto parsed = sidecar::parse_sidecar(*packet, xmp_target_of(probe));
    if (parsed) return std::move(*parsed);
    base::log::warn(PREPARE_LOG, fmt::format("import {}: XMP: {}", shown, parsed.error().message));
    return std::nullopt;
}

void add_in_place(Deciding& d, ProbeInfo&& probe, const std::string& shown, const fs::path& path,
                  std::optional<sidecar::SidecarData>&& data) {
    if (probe.content_hash) d.job.content_index.try_emplace(*probe.content_hash, std::nullopt);
    d.plan.slots.emplace_back(AddItem{ReadyFile{std::move(probe), shown, path, std::move(data), std::nullopt}});
    d.decided();
}

// The copy or move of a file into its dated folder under its new name; a waiting transfer
// whose name may come out the same runs first. False when that run was cancelled.
bool plan_transfer(Deciding& d, ProbeInfo&& probe, const std::string& shown, const std::string& file,
                   const fs::path& path, std::optional<sidecar::SidecarData>&& data) {
    ImportJob& job = d.job;
    const std::string own_name = file_name_of(file);
    Photo record = Photo::create(PhotoId{0}, catalog::model::Source::file(shown), own_name, probe.format, probe.width,
                                 probe.height, job.import_time);
    record.captured = probe.captured;
    record.meta = probe.meta;
    std::optional<std::string> new_name;
    if (job.options.rename && !base::trim_white(*job.options.rename).empty())
        new_name = naming::expand(*job.options.rename, record, job.rename_counter++);
    fs::path folder = *job.destination;
    for (const auto& part : job.options.organize.folders(record)) folder /= part;

    Transfer transfer;
    transfer.name_key = name_key(folder, new_name ? *new_name : own_name.empty() ? "photo" : own_name);
    if (d.plan.keys.contains(transfer.name_key)) {
        job.run_plan(d.plan, d.out.items, d.cancel);
        if (d.cancelled()) return false;
    }
    transfer.source = path;
    transfer.folder = std::move(folder);
    const bool move = job.mode == ImportMode::Move;
    const auto through = move ? d.linked.above(path) : std::nullopt;
    if (move && (through || is_symlink_entry(path, job.calls))) {
        d.plan.slots.emplace_back(KeptItem{
            shown, through ? fmt::format(THROUGH_LINK_NOTE, base::to_valid_utf8(through->native())) : std::string(LINK_NOTE)});
        transfer.name = std::move(new_name);
    } else if (move) {
        transfer.move = true;
        transfer.name = new_name ? std::move(*new_name) : own_name;
    } else {
        transfer.name = std::move(new_name);
        transfer.dng = probe.raw && job.options.dng && !base::ascii_iequals(probe.format, "dng");
    }
    transfer.probe = std::move(probe);
    transfer.sidecar = std::move(data);
    d.plan.add(std::move(transfer));
    return true;
}

// Pass 2 for one file: a failed probe, a duplicate by content, a file added where it is, or
// a planned transfer. False when the batch stops.
bool decide(Deciding& d, const std::string& file, std::optional<ProbeResult>& result) {
    const std::string shown = base::to_valid_utf8(file);
    if (!result || !*result) {
        std::string message = result ? std::move(result->error().message) : std::string("not probed");
        base::log::warn(PREPARE_LOG, fmt::format("import {}: {}", shown, message));
        d.plan.slots.emplace_back(FailedItem{shown, std::move(message)});
        d.decided();
        return true;
    }
    ProbeInfo probe = std::move(**result);
    if (duplicate_by_content(d, probe, shown)) return true;
    std::optional<sidecar::SidecarData> data = sidecar_of(d.job, file, probe, shown);
    if (!probe.captured) probe.captured = data && data->captured ? data->captured : probe.file_date;

    const fs::path path(file);
    if (!d.placing) {
        add_in_place(d, std::move(probe), shown, path, std::move(data));
        return true;
    }
    const ImportJob& job = d.job;
    if (import_move::inside(path, *job.destination) || (job.library_folder && import_move::inside(path, *job.library_folder))) {
        if (job.mode == ImportMode::Move) d.plan.slots.emplace_back(KeptItem{shown, std::string(INSIDE_NOTE)});
        add_in_place(d, std::move(probe), shown, path, std::move(data));
        return true;
    }
    return plan_transfer(d, std::move(probe), shown, file, path, std::move(data));
}

}  // namespace

Prepared ImportJob::prepare_files(std::span<const std::string> files, const base::CancelFlag& cancel) {
    index_snapshot(*this);
    Prepared out;
    out.scanned = files.size();
    out.record = record;
    if (record) out.batch = record->next_batch();
    const std::vector<std::string> rest = decide_by_path(*this, files, out);
    auto results = probe_rest(*this, rest, cancel);

    // Pass 2, in file order.
    Deciding d(*this, out, cancel);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (d.cancelled()) break;
        if (!decide(d, rest[i], results[i])) break;
    }
    run_plan(d.plan, out.items, cancel);
    return out;
}

void ImportJob::run_plan(Plan& plan, std::vector<PreparedItem>& into, const base::CancelFlag& cancel) {
    auto slots = std::exchange(plan.slots, {});
    auto transfers = std::exchange(plan.transfers, {});
    plan.hashes.clear();
    plan.keys.clear();
    std::vector<std::optional<PreparedItem>> results;
    // What a crash would leave half done is noted first; without the note nothing starts.
    fsx::IoResult<void> noted;
    if (record && !transfers.empty() && !cancel.load(std::memory_order_relaxed)) noted = record->plan(plan.batch, transfers);
    if (noted) {
        results = run_transfers(std::move(transfers), TransferRun{cancel, *counters.decided, calls, write_dng});
    } else {
        base::log::warn(PREPARE_LOG, fmt::format("import: the record beside the library could not be written: {}",
                                                 noted.error().message()));
        for (const auto& t : transfers) {
            results.emplace_back(FailedItem{base::to_valid_utf8(t.source.native()), std::string(NOT_NOTED)});
            counters.decided->fetch_add(1, std::memory_order_relaxed);
        }
    }
    std::size_t next = 0;
    for (auto& slot : slots) {
        std::optional<PreparedItem> item;
        if (slot)
            item = std::move(slot);
        else if (next < results.size())
            item = std::move(results[next++]);
        if (!item) continue;
        if (const auto* add = std::get_if<AddItem>(&*item); add && add->file.probe.content_hash)
            content_index.try_emplace(*add->file.probe.content_hash, std::nullopt);
        into.push_back(std::move(*item));
    }
}

}  // namespace zorva::engine::import
