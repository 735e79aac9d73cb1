/*
 * Builds pick requests and provides the one-shot channel that carries a path list from a dialog to
 * its reader. Sender and receiver share one cell, guarded by its mutex. The sender stores a list
 * at most once, the receiver takes it out, and each end marks itself gone on close so that the
 * other can tell.
 */
#include "zorva/ui/pick/request.h"

#include <utility>

namespace zorva::ui {

PickRequest PickRequest::file(std::string title, std::string filter_name, std::vector<std::string> extensions) {
    return {std::move(title), std::move(filter_name), std::move(extensions), std::nullopt, Kind::file};
}

// The one form whose title may be left out.
PickRequest PickRequest::files(std::optional<std::string> title, std::string filter_name,
                               std::vector<std::string> extensions) {
    return {std::move(title), std::move(filter_name), std::move(extensions), std::nullopt, Kind::files};
}

PickRequest PickRequest::save(std::string title, std::string file_name, std::string filter_name,
                              std::vector<std::string> extensions) {
    return {std::move(title), std::move(filter_name), std::move(extensions), std::move(file_name), Kind::save};
}

PickRequest PickRequest::folder(std::string title) {
    return {std::move(title), std::nullopt, {}, std::nullopt, Kind::folder};
}

// The old cell is closed before it is replaced, or its receiver would wait for an answer that can
// no longer come.
PathSender& PathSender::operator=(PathSender&& other) noexcept {
    if (this != &other) {
        close();
        cell_ = std::move(other.cell_);
    }
    return *this;
}

PathSender::~PathSender() { close(); }

// Returns false for a moved-from or closed sender, for a receiver that has gone and for a second
// send. The sent flag is needed beside paths because taking the answer empties paths again.
bool PathSender::send(PathList paths) {
    if (!cell_) return false;
    {
        std::lock_guard lock(cell_->mutex);
        if (cell_->receiver_gone || cell_->sent) return false;
        cell_->sent = true;
        cell_->paths = std::move(paths);
    }
    cell_->changed.notify_all();
    return true;
}

void PathSender::close() {
    if (!cell_) return;
    {
        std::lock_guard lock(cell_->mutex);
        cell_->sender_gone = true;
    }
    cell_->changed.notify_all();
    cell_.reset();
}

PathReceiver& PathReceiver::operator=(PathReceiver&& other) noexcept {
    if (this != &other) {
        close();
        cell_ = std::move(other.cell_);
    }
    return *this;
}

PathReceiver::~PathReceiver() { close(); }

// The caller must hold the cell's mutex. Paths are looked at before sender_gone: a sender that
// sends and is then destroyed sets both, and the other order would lose its answer.
PathReceiver::Polled PathReceiver::take(std::unique_lock<std::mutex>&) {
    if (cell_->paths) {
        PathList out = std::move(*cell_->paths);
        cell_->paths.reset();
        return out;
    }
    if (cell_->sender_gone) return Gone{};
    return Waiting{};
}

PathReceiver::Polled PathReceiver::poll() {
    if (!cell_) return Gone{};
    std::unique_lock lock(cell_->mutex);
    return take(lock);
}

PathReceiver::Polled PathReceiver::wait_for(std::chrono::milliseconds limit) {
    if (!cell_) return Gone{};
    std::unique_lock lock(cell_->mutex);
    // The predicate covers spurious wakeups and an answer that came before the wait began. When
    // the limit runs out, take reports Waiting.
    cell_->changed.wait_for(lock, limit, [&] { return cell_->paths || cell_->sender_gone; });
    return take(lock);
}

void PathReceiver::close() {
    if (!cell_) return;
    // Declared outside the locked block so that an unread list is freed after the mutex is
    // released.
    std::optional<PathList> left;
    {
        std::lock_guard lock(cell_->mutex);
        cell_->receiver_gone = true;
        left.swap(cell_->paths);
    }
    cell_.reset();
}

std::pair<PathSender, PathReceiver> path_channel() {
    auto cell = std::make_shared<detail::PathCell>();
    return {PathSender(cell), PathReceiver(cell)};
}

}  // namespace zorva::ui
