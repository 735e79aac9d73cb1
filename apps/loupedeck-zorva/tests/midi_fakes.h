// A MIDI system in memory: sources that come and go, failures on demand, and messages
// delivered to connected clients from a thread of its own, as the real system does.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loupedeck_zorva/midi.h"

namespace agent_test {

namespace pf = loupedeck_zorva::platform;

// Must be owned by a `shared_ptr`, since `create_client` calls `shared_from_this`. Clients share
// that ownership, so the system outlives them, and its one mutex guards their connections too.
class FakeMidi final : public pf::MidiSystem, public std::enable_shared_from_this<FakeMidi> {
public:
    // Each source: its name, or none when it can't be read.
    void set_sources(std::vector<std::optional<std::string>> sources) {
        const std::lock_guard lock(mutex_);
        sources_ = std::move(sources);
    }
    // The error stays in force for every later client until it is replaced or cleared with none.
    void fail_clients(std::optional<std::string> error) {
        const std::lock_guard lock(mutex_);
        client_error_ = std::move(error);
    }
    void fail_connects(std::optional<std::string> error) {
        const std::lock_guard lock(mutex_);
        connect_error_ = std::move(error);
    }

    // Hands `bytes` to every open connection of the source named `name`, from another thread,
    // and returns once they were delivered.
    void deliver(const std::string& name, std::vector<std::uint8_t> bytes) {
        // The join makes the captures by reference valid and means the callbacks have returned
        // when `deliver` does. They run with `mutex_` held, so a callback must not call into this
        // system or destroy one of its clients.
        std::thread([&] {
            const std::lock_guard lock(mutex_);
            for (const auto& connection : connections_)
                if (connection->source == name && connection->open) connection->callback(bytes);
        }).join();
    }

    // Connections made so far (closed ones included), and how many clients were created.
    std::vector<std::pair<std::string, std::string>> connections() {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& connection : connections_) out.emplace_back(connection->source, connection->port);
        return out;
    }
    std::size_t open_connections() {
        const std::lock_guard lock(mutex_);
        std::size_t open = 0;
        // Adds 1 for an open connection and 0 for a closed one.
        for (const auto& connection : connections_) open += connection->open;
        return open;
    }
    std::vector<std::string> client_names() {
        const std::lock_guard lock(mutex_);
        return client_names_;
    }

    std::expected<std::unique_ptr<pf::MidiClient>, std::string> create_client(std::string_view name) override {
        const std::lock_guard lock(mutex_);
        // A refused client isn't recorded, so `client_names` counts successful creations.
        if (client_error_) return std::unexpected(*client_error_);
        client_names_.emplace_back(name);
        return std::make_unique<Client>(shared_from_this());
    }

private:
    // Shared by the client, which clears `open` when it goes, and by the system's list, which
    // keeps the record so that `connections` can still report it.
    struct Connection {
        std::string source;
        std::string port;
        pf::MidiCallback callback;
        bool open = true;
    };

    class Client final : public pf::MidiClient {
    public:
        explicit Client(std::shared_ptr<FakeMidi> system) : system_(std::move(system)) {}
        ~Client() override {
            const std::lock_guard lock(system_->mutex_);
            if (connection_) connection_->open = false;
        }
        std::vector<std::optional<std::string>> sources() override {
            const std::lock_guard lock(system_->mutex_);
            // The client keeps its own copy, so a later `set_sources` doesn't change what its
            // indexes mean until it lists again.
            listed_ = system_->sources_;
            return listed_;
        }
        std::expected<void, std::string> connect(std::size_t index, std::string_view port,
                                                 pf::MidiCallback callback) override {
            const std::lock_guard lock(system_->mutex_);
            if (system_->connect_error_) return std::unexpected(*system_->connect_error_);
            // The index refers to this client's last listing. Before any `sources` call that list
            // is empty and every index is refused, as is the index of a source whose name can't be
            // read. With sources {"A", none}, 0 connects while 1 and 2 fail.
            if (index >= listed_.size() || !listed_[index]) return std::unexpected(std::string("invalid port"));
            connection_ = std::make_shared<Connection>(Connection{*listed_[index], std::string(port), std::move(callback)});
            // Recorded after both checks, so refused attempts don't appear in `connections`.
            system_->connections_.push_back(connection_);
            return {};
        }

    private:
        std::shared_ptr<FakeMidi> system_;
        std::vector<std::optional<std::string>> listed_;
        std::shared_ptr<Connection> connection_;
    };

    std::mutex mutex_;
    std::vector<std::optional<std::string>> sources_;
    std::optional<std::string> client_error_;
    std::optional<std::string> connect_error_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::string> client_names_;
};

}  // namespace agent_test
