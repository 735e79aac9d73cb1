// The model folder test on folders made by the test, and the remote server's address read
// from the environment.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "zorva/segment/model_dir.h"
#include "zorva/segment/remote.h"

namespace {

namespace fs = std::filesystem;

// Tests is_model_dir on real folders on disk and configured() on the process environment. Each
// folder row gets a fresh Folder, fills it through the row's function and compares the answer
// before the destructor removes the tree. The environment is shared by the whole process, so the
// second test saves the variable before its loop and puts it back afterwards.
class Folder {
public:
    // The process id keeps test processes running at the same time apart. Within one process the
    // path is the same for each Folder, so two must not be alive together: the second would empty
    // the first.
    Folder() : path_(fs::temp_directory_path() / ("zorva-segment-test-" + std::to_string(::getpid()))) {
        // Leftovers of a killed run that had the same process id would otherwise put files into
        // the "empty" case.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the folder is checked.
    void file(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

private:
    fs::path path_;
};

TEST(ModelDir, NeedsAllThreeAsFiles) {
    struct Case {
        const char* name;
        void (*make)(const Folder&);
        bool model;
    };
    const Case cases[] = {
        {"all_three", [](const Folder& f) { f.file("model.safetensors"), f.file("vocab.json"), f.file("merges.txt"); },
         true},
        {"empty", [](const Folder&) {}, false},
        {"no_merges", [](const Folder& f) { f.file("model.safetensors"), f.file("vocab.json"); }, false},
        {"no_weights", [](const Folder& f) { f.file("vocab.json"), f.file("merges.txt"); }, false},
        {"merges_a_folder",
         [](const Folder& f) {
             f.file("model.safetensors"), f.file("vocab.json");
             // The name exists but is a folder, so a check for existence alone would wrongly pass
             // this row.
             fs::create_directory(f.path() / "merges.txt");
         },
         false},
        {"weights_a_link_to_a_file",
         [](const Folder& f) {
             f.file("real.bin"), f.file("vocab.json"), f.file("merges.txt");
             fs::create_symlink(f.path() / "real.bin", f.path() / "model.safetensors");
         },
         true},
        {"weights_a_dangling_link",
         [](const Folder& f) {
             f.file("vocab.json"), f.file("merges.txt");
             // Making a link does not need its target to exist, so this succeeds and leaves a name
             // that leads nowhere.
             fs::create_symlink(f.path() / "gone.bin", f.path() / "model.safetensors");
         },
         false},
        {"names_in_other_case",
         [](const Folder& f) { f.file("Model.safetensors"), f.file("vocab.json"), f.file("merges.txt"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        c.make(folder);
        EXPECT_EQ(zorva::segment::is_model_dir(folder.path()), c.model);
    }
    EXPECT_FALSE(zorva::segment::is_model_dir(fs::temp_directory_path() / "zorva-segment-test-no-such-folder"));
}

TEST(RemoteServer, TheVariableUnlessBlank) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"unset", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"white_space", " \t\n", std::nullopt},
        {"an_address", "127.0.0.1:7878", "127.0.0.1:7878"},
        {"kept_unchanged", " 127.0.0.1:7878 ", " 127.0.0.1:7878 "},
    };
    const char* was = std::getenv(zorva::segment::remote::ADDRESS_VARIABLE);
    // Copied before the loop, because setenv and unsetenv may invalidate the pointer getenv
    // returned.
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unset and set to an empty string are different states of the environment; the rows cover
        // both.
        if (c.value)
            ::setenv(zorva::segment::remote::ADDRESS_VARIABLE, c.value->c_str(), 1);
        else
            ::unsetenv(zorva::segment::remote::ADDRESS_VARIABLE);
        EXPECT_EQ(zorva::segment::remote::configured(), c.address);
    }
    if (saved)
        ::setenv(zorva::segment::remote::ADDRESS_VARIABLE, saved->c_str(), 1);
    else
        ::unsetenv(zorva::segment::remote::ADDRESS_VARIABLE);
}

}  // namespace
