/*
 * Moves photos together with their XMP sidecars through a MoveFs, and puts things back when a step
 * fails. PhotoMove settles which sidecars go along and records their versions, then moves the
 * photo, then carries the sidecars one by one, logging finished steps in done_ so that they can be
 * undone newest first. If the photo can't go back, the sidecar moves still open are handed out in
 * the MoveError. move_all runs one PhotoMove per photo and, after a failure, moves the earlier
 * photos back in reverse order. Renames and copies go through the disk's no-replace calls.
 */
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorva/catalog/query/text.h"
#include "zorva/engine/files/rename.h"
#include "zorva/engine/files/rename/noted.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;
using fsx::IoError;
using fsx::IoKind;

// A sidecar found beside the photo, and where it goes.
struct FoundSidecar {
    std::string from, to;
    // True for the name that swaps the photo's extension (a.jpg, a.xmp), which photos of one stem
    // can share; false for the name that appends to it (a.jpg.xmp).
    bool stem = false;
    bool target_free = false;  // nothing was at `to` when the photo's moves were checked
};

// A finished sidecar step, kept so that it can be reversed; `step` decides how undo_step does
// that.
struct DoneSidecar {
    std::string from, to;
    bool shared = false;
    SidecarStep step = SidecarStep::Moved;
};

std::string with_extension(const std::string& path, const char* ext) {
    return fs::path(path).replace_extension(ext).string();
}

// The sidecar candidates of `from` in the order they are tried, each with its target for `to`.
std::vector<FoundSidecar> sidecar_candidates_for(const std::string& from, const std::string& to) {
    // For a.jpg → b.jpg the pairs are a.XMP → b.XMP, a.xmp → b.xmp, a.jpg.XMP → b.jpg.XMP and
    // a.jpg.xmp → b.jpg.xmp.
    return {
        {with_extension(from, "XMP"), with_extension(to, "XMP"), true},
        {with_extension(from, "xmp"), with_extension(to, "xmp"), true},
        {from + ".XMP", to + ".XMP", false},
        {from + ".xmp", to + ".xmp", false},
    };
}

bool upper_case_candidate(const std::string& path) { return fs::path(path).extension() == ".XMP"; }

// For refusals before any sidecar step: nothing is pending and the photo does not count as moved.
MoveError not_moved(std::string message) { return MoveError{std::move(message), {}, false}; }

std::string joined_targets(const std::vector<DoneSidecar>& done) {
    std::string out;
    for (const auto& step : done) {
        if (!out.empty()) out += ", ";
        out += step.to;
    }
    return out;
}

// The photo's moves after a sidecar step failed: back if it can, else left at its target with
// the rest of its sidecar moves recorded.
class PhotoMove {
public:
    PhotoMove(MoveFs& disk, const std::string& from, const std::string& to, const KnownPackets& known)
        : disk_(disk), from_(from), to_(to), known_(known) {}

    // Nothing on the disk changes before the photo's own move. After it, a failing sidecar step
    // goes through failed_after.
    std::expected<void, MoveError> run() {
        if (same_path(from_, to_)) return {};
        // The photo's target is checked by its own move, which never replaces anything; the
        // disk is asked about it only to say why something was refused.
        const auto taken = [&] { return disk_.exists(to_) && !is_respelling(disk_, from_, to_); };
        // When both the photo's target and a sidecar's are taken, the photo's is the one reported.
        if (auto found = find_sidecars(); !found) {
            if (taken()) return std::unexpected(not_moved(to_ + " already exists"));
            return std::unexpected(std::move(found.error()));
        }
        // Versions are taken before anything moves. A sidecar that can't be read still gets an
        // entry, without a version, and RetainedPacket::validate later refuses a repair that
        // depends on it.
        for (const auto& sidecar : found_) {
            if (const auto noted = known_.versions.find(sidecar.from); noted != known_.versions.end()) {
                packets_.push_back({noted->second, sidecar.from});
                continue;
            }
            auto version = disk_.packet_version(sidecar.from);
            packets_.push_back({version ? std::optional(*version) : std::nullopt, sidecar.from});
        }
        // taken() is asked as well because move_one also answers AlreadyExists when it finds no
        // free temporary name.
        if (auto moved = move_one(disk_, from_, to_); !moved) {
            if (moved.error().reason() == IoKind::AlreadyExists && taken())
                return std::unexpected(not_moved(to_ + " already exists"));
            return std::unexpected(not_moved(fmt::format("rename {}: {}", from_, moved.error().message())));
        }
        // The photo is at to_ from here on, which shared() relies on. The index of the failing
        // sidecar tells left_for_later where to go on.
        for (std::size_t i = 0; i < found_.size(); ++i) {
            if (auto step = carry(found_[i]); !step) return std::unexpected(failed_after(i, step.error()));
        }
        return {};
    }

private:
    // Another photo still uses the stem sidecar; the moved photo itself (a respelling) does not count.
    bool shared(const FoundSidecar& sidecar) {
        if (!sidecar.stem) return false;
        // Asked once the photo has left its old name, so a sibling found still needs the sidecar:
        // with a.jpg moved away, a photo a.png makes a.xmp shared.
        const auto sibling = disk_.stem_sibling(sidecar.from);
        return sibling && !disk_.same_file(*sibling, to_);
    }

    // Fills found_ in candidate order, or refuses the whole move when a target is held by
    // something that can't stand in for the sidecar.
    std::expected<void, MoveError> find_sidecars() {
        const bool claimed = disk_.stem_claimed(from_);
        // Sidecars just looked up for the record are not looked up again.
        const bool noted = known_.photos.contains(from_);
        for (auto& candidate : sidecar_candidates_for(from_, to_)) {
            if (noted) {
                if (!known_.versions.contains(candidate.from)) continue;
            } else {
                if (!disk_.is_file(candidate.from)) continue;
                // A disk that ignores case finds a.XMP although the folder lists a.xmp. The
                // listing settles the spelling, so the file is taken once, by the lower-case
                // candidate.
                if (upper_case_candidate(candidate.from) && !disk_.listed(candidate.from)) continue;
            }
            // A claimed stem sidecar stays where it is; a.jpg.xmp still goes with the photo.
            if (candidate.stem && claimed) continue;
            // Only the photo's extension changes: its stem sidecar is already where it belongs.
            if (same_path(candidate.from, candidate.to)) continue;
            const bool there = disk_.exists(candidate.to);
            // A file at the target is accepted if it is this sidecar under another spelling, or a
            // separate file with equal content. Two differently named links to one file are
            // refused: their content is equal, but there is no second copy.
            if (there && !is_respelling(disk_, candidate.from, candidate.to) &&
                (disk_.same_file(candidate.from, candidate.to) || !disk_.same_content(candidate.from, candidate.to)))
                return std::unexpected(not_moved(
                    fmt::format("{} already exists: the sidecar {} can't go there", candidate.to, candidate.from)));
            candidate.target_free = !there;
            found_.push_back(std::move(candidate));
        }
        return {};
    }

    // Moves or copies the sidecar to its free target; nothing is replaced.
    fsx::IoResult<void> take_target(const FoundSidecar& sidecar, bool is_shared, DoneSidecar& done) {
        // Collected before the move: afterwards the old name no longer leads to the file, and
        // same_file could not match it.
        const auto aliases = packet_aliases(packets_, sidecar.from, disk_);
        // A shared sidecar is copied so that the sibling keeps its own.
        auto r = is_shared ? disk_.copy_no_replace(sidecar.from, sidecar.to) : move_one(disk_, sidecar.from, sidecar.to);
        if (!r) return r;
        done.step = is_shared ? SidecarStep::Copied : SidecarStep::Moved;
        // A move to a name that differs by more than its spelling took the old name away.
        const bool away = !is_shared && rename_path_key(sidecar.from) != rename_path_key(sidecar.to);
        // For a mere change of spelling no lost name is passed: the old spelling may still lead to
        // the file, so advance_packets asks the disk instead.
        advance_packets(packets_, aliases, sidecar.to, is_shared, disk_, away ? &sidecar.from : nullptr);
        return {};
    }

    // One sidecar step after the photo moved.
    fsx::IoResult<void> carry(const FoundSidecar& sidecar) {
        // Decided anew for each sidecar, when its turn comes.
        const bool is_shared = shared(sidecar);
        DoneSidecar done{sidecar.from, sidecar.to, is_shared, SidecarStep::Moved};
        if (sidecar.target_free) {
            // Free a moment ago: the move checks again by itself, and the disk is asked only
            // why it refused (a sidecar gone meanwhile, a file arrived at its target).
            auto r = take_target(sidecar, is_shared, done);
            if (r) {
                done_.push_back(std::move(done));
                return {};
            }
            // Counts as success but leaves no entry in done_, so there is nothing to undo.
            if (!disk_.is_file(sidecar.from)) return {};  // vanished meanwhile
            // Other refusals end the step. If a file has turned up at the target, control goes on
            // to the checks below, as for a target that was taken from the start.
            if (r.error().reason() != IoKind::AlreadyExists || !disk_.exists(sidecar.to)) return r;
        } else {
            if (!disk_.is_file(sidecar.from)) return {};  // vanished meanwhile
            // The target was taken at the check and has become free since, so the sidecar goes
            // there like any other.
            if (!disk_.exists(sidecar.to)) {
                if (auto r = take_target(sidecar, is_shared, done); !r) return r;
                done_.push_back(std::move(done));
                return {};
            }
        }
        const auto aliases = packet_aliases(packets_, sidecar.from, disk_);
        if (is_shared) {
            done.step = SidecarStep::Kept;
        } else if (is_respelling(disk_, sidecar.from, sidecar.to)) {
            if (auto r = move_one(disk_, sidecar.from, sidecar.to); !r) return r;
            advance_packets(packets_, aliases, sidecar.to, false, disk_);
        } else if (!disk_.same_file(sidecar.from, sidecar.to) && disk_.same_content(sidecar.from, sidecar.to)) {
            // The target holds the same content in a separate file, so dropping the old one has
            // the effect of a move. Without the same_file test this could remove a name of the
            // only copy.
            if (auto r = disk_.remove_file(sidecar.from); !r) return r;
            done.step = SidecarStep::Removed;
        } else {
            return std::unexpected(IoError::make(IoKind::AlreadyExists, sidecar.to + " already exists"));
        }
        done_.push_back(std::move(done));
        return {};
    }

    // The photo goes back first, because that decides the rest. With the photo back, the finished
    // sidecar steps are undone; with it stuck at to_, they stay beside it and the open ones become
    // pending.
    MoveError failed_after(std::size_t failing, const IoError& error) {
        std::string message = fmt::format("rename {}: {}", found_[failing].from, error.message());
        auto back = move_one(disk_, to_, from_);
        if (!back) {
            message += fmt::format("; {} could not be moved back ({}): it is now {}", from_, back.error().message(), to_);
            if (!done_.empty()) message += " with its sidecar " + joined_targets(done_);
            auto pending = left_for_later(failing);
            note_companions(pending, packets_);
            return MoveError{std::move(message), std::move(pending), true};
        }
        std::vector<SidecarMove> pending;
        // A step that can't be undone adds to the message and to `pending`, and the loop carries
        // on with the older ones.
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) undo_step(*it, message, pending);
        // Comes after the undo steps: they still update packets_, which this call empties.
        note_companions(pending, packets_);
        return MoveError{std::move(message), std::move(pending), false};
    }

    // The failing sidecar move and those not yet tried that still apply, each once.
    std::vector<SidecarMove> left_for_later(std::size_t failing) {
        // The failing move is listed unchecked. Later ones are listed only if the sidecar is still
        // there and its target is free or, for an unshared one, just a respelling.
        std::vector<SidecarMove> pending{{found_[failing].from, found_[failing].to, {}, shared(found_[failing])}};
        for (std::size_t i = failing + 1; i < found_.size(); ++i) {
            const auto& sidecar = found_[i];
            const bool is_shared = shared(sidecar);
            if (!disk_.is_file(sidecar.from)) continue;
            if (disk_.exists(sidecar.to) && (is_shared || !is_respelling(disk_, sidecar.from, sidecar.to))) continue;
            // Two candidates can be one file under two spellings. Equal keys don't prove that, as
            // a disk may hold both as separate files, so same_file has to agree.
            const bool twice = std::any_of(pending.begin(), pending.end(), [&](const SidecarMove& listed) {
                return rename_path_key(listed.from) == rename_path_key(sidecar.from) &&
                       rename_path_key(listed.to) == rename_path_key(sidecar.to) &&
                       disk_.same_file(listed.from, sidecar.from);
            });
            if (!twice) pending.push_back({sidecar.from, sidecar.to, {}, is_shared});
        }
        return pending;
    }

    void undo_step(const DoneSidecar& done, std::string& message, std::vector<SidecarMove>& pending) {
        switch (done.step) {
        case SidecarStep::Moved: {
            const auto aliases = packet_aliases(packets_, done.to, disk_);
            if (auto r = move_one(disk_, done.to, done.from); r) {
                advance_packets(packets_, aliases, done.from, false, disk_);
            } else {
                message += fmt::format("; sidecar {} could not be moved back ({}): it is now {}", done.from,
                                       r.error().message(), done.to);
                pending.push_back({done.to, done.from, {}, false});
            }
            break;
        }
        case SidecarStep::Copied:
            // The original never left, so removing the copy is enough; its packet entry goes with
            // it.
            if (disk_.remove_file(done.to))
                std::erase_if(packets_, [&](const RetainedPacket& p) { return same_path(p.path, done.to); });
            break;
        case SidecarStep::Kept: break;
        case SidecarStep::Removed:
            // The old file was dropped because the target had its content, so it is copied back
            // from there and the target stays. Should that fail, the pending move is marked
            // shared, which makes validate_repair choose a copy too.
            if (auto r = disk_.copy_no_replace(done.to, done.from); !r) {
                message += fmt::format("; sidecar {} could not be restored ({}): its content is at {}", done.from,
                                       r.error().message(), done.to);
                pending.push_back({done.to, done.from, {}, true});
            }
            break;
        }
    }

    MoveFs& disk_;
    // References only: the KnownPackets{} passed by move_file_with lives just until run() returns.
    const std::string& from_;
    const std::string& to_;
    const KnownPackets& known_;
    // Not changed once find_sidecars has filled it, since the failure path uses indexes into it.
    std::vector<FoundSidecar> found_;
    std::vector<RetainedPacket> packets_;
    std::vector<DoneSidecar> done_;
};

}  // namespace

// A key for comparing only; paths given to the disk keep their own spelling.
std::string rename_path_key(const std::string& path) { return catalog::query::fold_text(path); }

// Equal keys are not enough: a disk that tells case apart can hold a.jpg and A.jpg as two files.
// The new name must already lead to the same file.
bool is_respelling(MoveFs& disk, const std::string& from, const std::string& to) {
    if (same_path(from, to)) return false;
    return rename_path_key(from) == rename_path_key(to) && disk.exists(to) && disk.same_file(from, to);
}

// A respelling can't be renamed directly without replacing, as the target name already leads to
// the file itself. It takes two steps: a.jpg to a temporary name in the same folder, then to
// A.jpg.
fsx::IoResult<void> move_one(MoveFs& disk, const std::string& from, const std::string& to) {
    if (!is_respelling(disk, from, to)) return disk.rename_no_replace(from, to);
    const auto folder = fs::path(from).parent_path();
    std::optional<std::string> temporary;
    for (int i = 0; i < 1000 && !temporary; ++i) {
        auto candidate = (folder / fmt::format(".bn-rename-{}-{}", ::getpid(), i)).string();
        // This look only picks a name; the no-replace rename still refuses one that gets taken
        // meanwhile.
        if (!disk.exists(candidate)) temporary = std::move(candidate);
    }
    if (!temporary) return std::unexpected(IoError::make(IoKind::AlreadyExists, "no free temporary name"));
    if (auto away = disk.rename_no_replace(from, *temporary); !away) return away;
    auto there = disk.rename_no_replace(*temporary, to);
    if (there) return {};
    auto back = disk.rename_no_replace(*temporary, from);
    // With the old name restored, the second rename's failure is returned as it is. Otherwise the
    // error keeps that reason and code, and its text names the temporary path where the file now
    // lies.
    if (back) return there;
    return std::unexpected(IoError{there.error().reason(), there.error().code(),
                                   fmt::format("{}; it could not be given its old name back either ({}): it is now {}",
                                               there.error().message(), back.error().message(), *temporary)});
}

// Known packets are empty here, so the sidecars are looked up on the disk.
std::expected<void, MoveError> move_file_with(MoveFs& disk, const std::string& from, const std::string& to) {
    return PhotoMove(disk, from, to, KnownPackets{}).run();
}

std::expected<void, BatchMoveError> move_all(MoveFs& disk, std::span<const FileMove> moves) {
    return move_all(disk, moves, KnownPackets{});
}

std::expected<void, BatchMoveError> move_all(MoveFs& disk, std::span<const FileMove> moves, const KnownPackets& known) {
    // In scope until the function returns, so the moves back run under it too.
    const MoveBatch batch(disk);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        auto moved = PhotoMove(disk, moves[i].first, moves[i].second, known).run();
        if (moved) continue;
        auto& first = moved.error();
        BatchMoveError error{std::move(first.message), {}, std::move(first.sidecars)};
        if (first.moved) error.stuck.push_back(moves[i]);
        // Counts down without wrapping the unsigned index: i = 2 visits 1 and 0, i = 0 visits
        // nothing.
        for (std::size_t j = i; j-- > 0;) {
            const auto& [was, now] = moves[j];
            // `known` describes the old names, so the way back looks the sidecars up afresh.
            auto back = move_file_with(disk, now, was);
            if (back) continue;
            error.message += fmt::format("; {} could not be moved back to {}: {}", now, was, back.error().message);
            // On the way back the flag reads in reverse: not moved means the photo did not return
            // to `was` and is stuck, while moved means it is back and only sidecars are left over.
            if (!back.error().moved) error.stuck.push_back(moves[j]);
            error.sidecars.insert(error.sidecars.end(), back.error().sidecars.begin(), back.error().sidecars.end());
        }
        return std::unexpected(std::move(error));
    }
    return {};
}

}  // namespace zorva::engine::rename
