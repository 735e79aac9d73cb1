// The MIDI system over RtMidi's ALSA backend. RtMidi reports through exceptions and an error
// callback; both become error texts here, and nothing it throws leaves this file.
#include <RtMidi.h>

#include <exception>
#include <mutex>

#include "loupedeck_zorva/midi.h"

namespace loupedeck_zorva::platform {
namespace {

// A failure RtMidi reports through its callback rather than a throw.
struct ReportedError {
    std::mutex mutex;
    std::string text;

    static void note(RtMidiError::Type, const std::string& text, void* self) noexcept {
        try {
            auto& error = *static_cast<ReportedError*>(self);
            const std::lock_guard lock(error.mutex);
            if (error.text.empty()) error.text = text;
        } catch (...) {
        }
    }
    std::string take() {
        const std::lock_guard lock(mutex);
        return std::exchange(text, {});
    }
};

class RtMidiClient final : public MidiClient {
public:
    explicit RtMidiClient(std::string_view name) : input_(RtMidi::LINUX_ALSA, std::string(name)) {
        input_.ignoreTypes(true, true, true);
        input_.setErrorCallback(&ReportedError::note, &error_);
    }
    ~RtMidiClient() override {
        try {
            input_.closePort();
        } catch (...) {
        }
    }

    std::vector<std::optional<std::string>> sources() override {
        std::vector<std::optional<std::string>> names;
        try {
            const unsigned count = input_.getPortCount();
            for (unsigned index = 0; index < count; ++index) {
                auto name = input_.getPortName(index);
                // RtMidi gives an empty name (and reports) for a source it can't read.
                if (name.empty() || !error_.take().empty())
                    names.emplace_back();
                else
                    names.emplace_back(std::move(name));
            }
        } catch (const std::exception&) {
        }
        return names;
    }

    std::expected<void, std::string> connect(std::size_t index, std::string_view port, MidiCallback callback) override {
        try {
            callback_ = std::move(callback);
            input_.setCallback(&RtMidiClient::deliver, this);
            input_.openPort(static_cast<unsigned>(index), std::string(port));
        } catch (const std::exception& error) {
            return std::unexpected(std::string(error.what()));
        }
        if (auto reported = error_.take(); !reported.empty()) return std::unexpected(std::move(reported));
        if (!input_.isPortOpen()) return std::unexpected(std::string("error connecting MIDI input port"));
        return {};
    }

private:
    static void deliver(double, std::vector<unsigned char>* message, void* self) noexcept {
        try {
            if (message) static_cast<RtMidiClient*>(self)->callback_(std::span<const std::uint8_t>(*message));
        } catch (...) {
        }
    }

    // The input goes first, so its thread has stopped before the callback is dropped.
    ReportedError error_;
    MidiCallback callback_;
    RtMidiIn input_;
};

class AlsaMidi final : public MidiSystem {
public:
    std::expected<std::unique_ptr<MidiClient>, std::string> create_client(std::string_view name) override {
        try {
            return std::make_unique<RtMidiClient>(name);
        } catch (const std::exception& error) {
            return std::unexpected(std::string(error.what()));
        }
    }
};

}  // namespace

std::shared_ptr<MidiSystem> alsa_midi() { return std::make_shared<AlsaMidi>(); }

}  // namespace loupedeck_zorva::platform
