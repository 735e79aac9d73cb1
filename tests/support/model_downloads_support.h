// Test support for the model download managers: a transfer the test plays call by call, the
// real transfer bound to a test server's certificate authority, and a Session whose face
// downloads use either.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "zorva/engine/downloads/face_download.h"
#include "zorva/engine/downloads/model_download.h"
#include "zorva/engine/session.h"

namespace zorva_engine_test {

namespace dl = zorva::engine::downloads;
namespace fetch = zorva::fetch;

// One call of the transfer, as the download thread made it.
struct TransferCall {
    fetch::FileSpec file;
    std::string source;
    std::filesystem::path folder;
    fetch::Options options;
    const std::atomic<bool>* cancel = nullptr;
    const fetch::ProgressCallback* progress = nullptr;

    bool cancelled() const { return cancel->load(); }
    std::filesystem::path staged() const { return folder / file.name; }
    std::filesystem::path partial() const { return folder / (file.name + ".part"); }
};

using TransferResult = std::expected<void, fetch::DownloadError>;

// Calls are played by the steps queued with `next`, in order; a call with no step queued
// fails with an Io error. The steps run on the download threads.
class ScriptedTransfer {
public:
    using Step = std::function<TransferResult(TransferCall&)>;

    void next(Step step) {
        std::lock_guard guard(state_->lock);
        state_->steps.push_back(std::move(step));
    }
    int calls() const {
        std::lock_guard guard(state_->lock);
        return state_->calls;
    }
    // Lets every held step go on (see hold).
    void release() {
        {
            std::lock_guard guard(state_->lock);
            state_->released = true;
        }
        state_->wake.notify_all();
    }
    // Waits until release, or until the cancel flag is raised when `heed_cancel`.
    Step hold(Step then, bool heed_cancel = true) const {
        return [state = state_, then = std::move(then), heed_cancel](TransferCall& call) {
            std::unique_lock guard(state->lock);
            while (!state->released && !(heed_cancel && call.cancelled()))
                state->wake.wait_for(guard, std::chrono::milliseconds(2));
            guard.unlock();
            return then(call);
        };
    }

    dl::Transfer transfer() const {
        return [state = state_](const fetch::FileSpec& file, const std::string& source, const std::filesystem::path& folder,
                                const fetch::Options& options, const std::atomic<bool>& cancel,
                                const fetch::ProgressCallback& progress) -> TransferResult {
            TransferCall call{file, source, folder, options, &cancel, &progress};
            Step step;
            {
                std::lock_guard guard(state->lock);
                ++state->calls;
                if (!state->steps.empty()) {
                    step = std::move(state->steps.front());
                    state->steps.pop_front();
                }
            }
            if (!step) return std::unexpected(fetch::DownloadError::io("no step scripted"));
            return step(call);
        };
    }

private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable wake;
        std::deque<Step> steps;
        int calls = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The downloader's own transfers, trusting only `pem` (a test server's authority).
inline dl::Transfer anchored(dl::Transfer real, std::string pem) {
    return [real = std::move(real), pem = std::move(pem)](const fetch::FileSpec& file, const std::string& source,
                                                          const std::filesystem::path& folder, const fetch::Options& options,
                                                          const std::atomic<bool>& cancel,
                                                          const fetch::ProgressCallback& progress) {
        fetch::Options with = options;
        with.trust_pem = pem;
        return real(file, source, folder, with, cancel, progress);
    };
}
inline dl::Transfer anchored_face_transfer(std::string pem) {
    return anchored(zorva::engine::face_download::Traits::default_transfer(), std::move(pem));
}
inline dl::Transfer anchored_denoise_transfer(std::string pem) {
    return anchored(zorva::engine::model_download::Traits::default_transfer(), std::move(pem));
}

// A session whose face downloads run through `transfer`.
inline zorva::engine::Session session_with_transfer(dl::Transfer transfer) {
    zorva::engine::Session session;
    session.face_downloads = zorva::engine::face_download::Downloads(std::move(transfer));
    return session;
}

// Looks again until `ready` holds, for at most 10 seconds; false when it never did.
template <class Ready>
bool eventually(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zorva_engine_test
