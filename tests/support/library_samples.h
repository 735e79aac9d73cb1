/*
 * Lets a test put settings files in a real folder, open them into a session and see what is
 * written back. LibraryDir holds the folder and a log that it shares with the store each opening
 * creates. That store moves into the session, so the log is the test's way to count its writes or
 * make them fail. Files to be read must be in place before open is called.
 */
#pragma once
// A library folder for the settings files' tests: a real folder whose store counts what is
// written and fails writes on demand, and the opening of its settings into a session.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shared_tools.h"
#include "zorva/catalog/store/fs_store.h"
#include "zorva/engine/library/settings.h"
#include "zorva/engine/session.h"

namespace samples {

namespace zs = zorva::catalog::store;

struct StoreLog {
    std::map<std::string, int> writes;  // successful atomic writes by name
    // Asked before each write_atomic, so replacing it takes effect on the next write, even after
    // the library was opened. It must hold a callable, as an empty function throws.
    std::function<bool(const std::string& name)> fail_write = [](const std::string&) { return false; };
};

// Passes everything on to a folder store. Just write_atomic is counted and can be made to fail;
// streamed writes, appends and truncations leave no trace in the log.
class LoggingStore final : public zs::Store {
public:
    LoggingStore(const std::filesystem::path& root, std::shared_ptr<StoreLog> log) : fs_(root), log_(std::move(log)) {}

    zs::IoResult<std::optional<std::string>> read(std::string_view name) override { return fs_.read(name); }
    zs::IoResult<void> write_atomic(std::string_view name, std::string_view bytes) override {
        // Refused before the disk is touched: the old file stays as it was and the count does not
        // rise.
        if (log_->fail_write(std::string(name)))
            return std::unexpected(zs::IoError::make(zorva::fsx::IoKind::Other, "disk full"));
        auto r = fs_.write_atomic(name, bytes);
        if (r) ++log_->writes[std::string(name)];
        return r;
    }
    zs::IoResult<std::uint64_t> write_atomic_with(std::string_view name, const zs::StreamWriter& writer) override {
        return fs_.write_atomic_with(name, writer);
    }
    zs::IoResult<void> append(std::string_view name, std::string_view bytes) override {
        return fs_.append(name, bytes);
    }
    zs::IoResult<void> truncate(std::string_view name, std::uint64_t length) override {
        return fs_.truncate(name, length);
    }
    std::string describe() const override { return fs_.describe(); }
    std::unique_ptr<zs::Store> background_writer() override { return nullptr; }

private:
    zs::FsStore fs_;
    std::shared_ptr<StoreLog> log_;
};

// A fixed clock reading handed to read_settings, so results don't depend on when the test runs.
inline constexpr std::uint64_t OPENED_AT = 1766000000;

// A library folder with its files, opened into sessions as the library opening does it.
class LibraryDir {
public:
    LibraryDir() = default;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    // Writes past the store, so this is neither counted nor refused.
    void put(const std::string& name, const std::string& text) const {
        zorva_test::write_file(dir_ / name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // A missing file gives nullopt, an empty one an empty string.
    std::optional<std::string> text(const std::string& name) const {
        if (!std::filesystem::is_regular_file(dir_ / name)) return std::nullopt;
        const auto bytes = zorva_test::read_file(dir_ / name);
        return std::string(bytes.begin(), bytes.end());
    }
    int writes(const std::string& name) const {
        const auto it = log->writes.find(name);
        return it == log->writes.end() ? 0 : it->second;
    }

    // Reads the settings files into `s` and installs the open library.
    void open(zorva::engine::Session& s, bool persistent = true) const {
        auto store = std::make_unique<LoggingStore>(path(), log);
        // Reads through the store before ownership of it moves into the library below.
        auto read = zorva::engine::library::read_settings(s, *store, persistent, [] { return OPENED_AT; });
        zorva::engine::library::Storage library;
        library.folder = path();
        library.settings_store = std::move(store);
        library.persistent = persistent;
        library.presets_saved = std::move(read.presets_saved);
        library.saved_view = std::move(read.saved_view);
        library.warnings = std::move(read.warnings);
        library.keep_unwritten = std::move(read.keep_unwritten);
        s.library.storage = std::move(library);
    }

    // Shared with the stores, so it outlives a closed session; opening again adds to the same
    // counts.
    std::shared_ptr<StoreLog> log = std::make_shared<StoreLog>();

private:
    zorva_test::TempDir dir_;
};

}  // namespace samples
