// The Local tree's listing of one folder against find(1) sorted by Python's str.lower: mixed
// case, non-ASCII and dot folders, files, a link to a folder and a link loop; names that are
// not UTF-8 keep their bytes in the path; a folder that cannot be read lists nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorva/ui/panels/left/subfolders.h"

namespace zorva::ui::panels::left {
namespace {

namespace fs = std::filesystem;

// Each test builds a temporary folder, calls list_subfolders on it and compares names and paths,
// in two tests with what the system's own tools report. This helper runs such a command and
// returns what it printed. If the command can't be started the result is empty, and an exit status
// other than 0 fails the test. Folder owns the directory for one test and removes it at the end,
// so listings must be taken while it is alive.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

// Text after the last newline is dropped: "a\nb\n" gives a and b, but "a\nb" gives a alone. The
// commands here end every line with a newline.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// The process id in the name keeps test runs at the same time apart. Leftovers under the same name
// are cleared first, so the folder starts out empty.
struct Folder {
    fs::path root = fs::temp_directory_path() / fmt::format("zorva-subfolders-{}", ::getpid());
    Folder() {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Folder() { fs::remove_all(root); }
};

TEST(Subfolders, ListedAsFindSortedByPythonLowerCase) {
    Folder f;
    // Seventeen folders, two of them starting with a dot, which leaves the 15 expected below.
    // Alpha and alpha side by side need a file system that tells case apart.
    for (const char* name : {"beta", "Alpha", "alpha", "ALPHA2", "Zeta", "été", "Éclair", "Ωmega", "ωmega", "İstanbul",
                             "ßtraße", "中文", "_under", "10", "9", ".hidden", ".git"})
        fs::create_directory(f.root / name);
    std::ofstream(f.root / "file.txt") << "x";
    std::ofstream(f.root / "Alpha.jpg") << "x";
    fs::create_directory_symlink(f.root / "beta", f.root / "link-to-beta");
    // Points back at the root itself. Neither link may be listed or followed, and "inner" lies one
    // level too deep to appear.
    fs::create_directory_symlink(".", f.root / "loop");
    fs::create_directory(f.root / "beta" / "inner");

    // find doesn't follow links, so -type d drops both of them and the files. Python sorts by the
    // last path component in lower case, and its sort is stable, so Alpha and alpha stay in the
    // order find gave them.
    const std::string command = fmt::format(
        "find '{}' -mindepth 1 -maxdepth 1 -type d ! -name '.*' | /usr/bin/python3 -c "
        "\"import sys; ps = sys.stdin.read().splitlines(); "
        "print('\\n'.join(sorted(ps, key=lambda p: p.rsplit('/', 1)[1].lower())))\"",
        f.root.string());
    const std::vector<std::string> expected = lines(output_of(command));
    // Without this, a command that printed nothing could match an empty listing.
    ASSERT_EQ(expected.size(), 15u) << "find and python3 ran";

    std::vector<std::string> listed;
    for (const Subfolder& s : list_subfolders(f.root.string())) {
        listed.push_back(s.path);
        EXPECT_EQ(fs::path(s.path).filename().string(), s.name);
    }
    EXPECT_EQ(listed, expected);
}

TEST(Subfolders, EqualLowerCaseNamesKeepTheSystemsOrder) {
    Folder f;
    for (const char* name : {"b", "B", "a", "A"}) fs::create_directory(f.root / name);
    std::vector<std::string> order;  // the system's own order, as find reads it
    for (const std::string& line : lines(output_of(fmt::format("find '{}' -mindepth 1 -maxdepth 1 -type d", f.root.string()))))
        order.push_back(fs::path(line).filename().string());
    std::vector<std::string> as, bs;
    // Splits by letter but keeps the system's order within each. If find gives b, A, B, a, the
    // expected list is A, a, b, B.
    for (const auto& n : order) (n == "a" || n == "A" ? as : bs).push_back(n);
    std::vector<std::string> expected = as;
    expected.insert(expected.end(), bs.begin(), bs.end());
    std::vector<std::string> names;
    for (const Subfolder& s : list_subfolders(f.root.string())) names.push_back(s.name);
    EXPECT_EQ(names, expected);
}

TEST(Subfolders, ANameThatIsNotUtf8IsShownLenientlyAndKeepsItsBytes) {
    Folder f;
    // A lone 0xE9 byte at the end is not valid UTF-8.
    const std::string raw = "caf\xe9";
    fs::create_directory(f.root / raw);
    // The trailing slash is deliberate: the path below must not end up with two.
    const auto listed = list_subfolders(f.root.string() + "/");
    ASSERT_EQ(listed.size(), 1u);
    // The bad byte is shown as U+FFFD, the replacement character, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(listed[0].name, "caf\xef\xbf\xbd");
    EXPECT_EQ(listed[0].path, f.root.string() + "/" + raw) << "one separator, the name's own bytes";
    // The replaced name would not lead to the folder; the path with its raw byte does.
    EXPECT_TRUE(fs::is_directory(listed[0].path));
}

TEST(Subfolders, AFolderThatCannotBeReadListsNothing) {
    Folder f;
    fs::create_directory(f.root / "inside");
    // An opener that fails as open does on a folder without permission. Changing the real
    // permissions wouldn't do, since root can read the folder anyway.
    const auto refused = [](const char*) {
        errno = EACCES;
        return -1;
    };
    EXPECT_TRUE(list_subfolders(f.root.string(), refused).empty());
    EXPECT_TRUE(list_subfolders((f.root / "not-there").string()).empty());
    std::ofstream(f.root / "plain") << "x";
    EXPECT_TRUE(list_subfolders((f.root / "plain").string()).empty());
    // The same folder lists its one subfolder with the usual opener, so the empty results above
    // come from the failures and not from the folder.
    EXPECT_EQ(list_subfolders(f.root.string()).size(), 1u);
}

}  // namespace
}  // namespace zorva::ui::panels::left
