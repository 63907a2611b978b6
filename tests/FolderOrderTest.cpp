// Folders include one way: each Zervikon/ source, core and widget alike, only includes headers of its
// own folder and of the folders it builds on (Zervikon/FolderOrder.txt); core sources never include
// widget headers; Platform/ and shared/ include nothing of Zervikon/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build passes in the source directory, so the tests read the real source tree and do not
// depend on the working directory.
const fs::path root = ZERVIKON_SOURCE_DIR;

// The parsed folder order. Errors are collected instead of ending the reading, so that one test
// run shows them all.
struct FolderOrder {
    std::vector<std::string> folders;                  // lower first
    // The sets are complete: a folder reached through another folder is listed as well, so a
    // lookup needs no further search.
    std::map<std::string, std::set<std::string>> reach; // each folder: itself and all it builds on
    std::vector<std::string> errors;
};

// Also strips a carriage return, so files with Windows line endings read the same. For "  Model "
// the first kept position is 2 and the last is 6, which gives a length of 5.
std::string trimmed(std::string s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Reads lines of the form "folder: dependency dependency", with everything after a # ignored.
// Because each dependency must already have been read, its set is complete when it is copied, and
// one pass is enough.
FolderOrder readFolderOrder()
{
    FolderOrder order;
    std::ifstream in(root / "Zervikon" / "FolderOrder.txt");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Without a # the search returns npos and substr keeps the whole line.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            order.errors.push_back("line " + std::to_string(number) + ": no colon");
            continue;
        }
        const std::string folder = trimmed(line.substr(0, colon));
        // A second mention is reported but still processed, and its set then replaces the first
        // one.
        if (order.reach.count(folder))
            order.errors.push_back("line " + std::to_string(number) + ": " + folder + " named twice");
        std::set<std::string> reach{folder};
        std::istringstream deps(line.substr(colon + 1));
        for (std::string dep; deps >> dep;) {
            // The folder itself is stored only after this loop, so on its first mention a folder
            // that names itself is reported as well.
            const auto it = order.reach.find(dep);
            // Naming only folders above keeps the order free of cycles.
            if (it == order.reach.end())
                order.errors.push_back(folder + " builds on " + dep + ", which is not a folder above it");
            else
                reach.insert(it->second.begin(), it->second.end());
        }
        order.folders.push_back(folder);
        // Example: if B builds on A and C builds on B, then C starts with itself, takes over the
        // set of B and ends with A, B and C, although its line never names A.
        order.reach[folder] = std::move(reach);
    }
    return order;
}

// Reads one path per line and rewrites it relative to the root with forward slashes, the form in
// which includes are written, so that both files and include targets can be looked up. A list that
// cannot be opened gives an empty set.
std::set<std::string> coreSources()
{
    std::set<std::string> sources;
    std::ifstream in(ZERVIKON_CORE_SOURCES);
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (!line.empty())
            sources.insert(fs::path(line).lexically_relative(root).generic_string());
    }
    return sources;
}

struct Include {
    std::string file;   // relative to the root
    std::string target; // as written
    int line = 0;
};

std::vector<Include> includesUnder(const std::string& folder)
{
    // Matches quoted includes only, so system headers in angle brackets are left out. The anchor
    // at the start also skips an include that is commented out with slashes. Being static, the
    // expression is compiled once.
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            // Counted before the match, so the first line is 1, as editors show it.
            ++number;
            std::smatch m;
            if (std::regex_search(line, m, include))
                found.push_back({entry.path().lexically_relative(root).generic_string(), m[1], number});
        }
    }
    return found;
}

// Returns the second part of a path: in "Zervikon/Grading/X.h" the slashes are at 8 and 16, which
// leaves the 7 characters of "Grading". For a file directly below the first folder there is no
// second slash and the file name is returned, which is no known folder and therefore shows up as a
// violation.
std::string folderOf(const std::string& path)
{
    const auto first = path.find('/');
    const auto second = path.find('/', first + 1);
    return path.substr(first + 1, second - first - 1);
}

std::string where(const Include& i) { return i.file + ":" + std::to_string(i.line) + " includes " + i.target; }

TEST(FolderOrder, FileIsWellFormedAndNamesEveryFolder)
{
    const FolderOrder order = readFolderOrder();
    // Must stop the test when nothing was read, because front() on an empty vector is undefined.
    ASSERT_FALSE(order.folders.empty());
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // messages themselves.
    EXPECT_EQ(order.errors, std::vector<std::string>{});
    EXPECT_EQ(order.folders.front(), "Model") << "the records sit below every other folder";
    EXPECT_EQ(order.reach.at("Model"), std::set<std::string>{"Model"});
    for (const auto& entry : fs::directory_iterator(root / "Zervikon")) {
        if (entry.is_directory()) {
            EXPECT_TRUE(order.reach.count(entry.path().filename().string()))
                << entry.path().filename().string() << " is missing from FolderOrder.txt";
        }
    }
}

TEST(FolderOrder, IncludesFollowTheOrder)
{
    const FolderOrder order = readFolderOrder();
    const std::set<std::string> core = coreSources();
    // With an empty list no file would count as core, and the rule about widget headers would pass
    // without checking anything.
    ASSERT_FALSE(core.empty()) << "no list of core sources at " << ZERVIKON_CORE_SOURCES;
    std::vector<std::string> violations;
    for (const Include& i : includesUnder("Zervikon")) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Other targets fall outside this order.
        if (i.target.rfind("Zervikon/", 0) != 0)
            continue;
        const std::string from = folderOf(i.file);
        const std::string to = folderOf(i.target);
        const bool fromCore = core.count(i.file) > 0;
        // A header counts as core only if it is in the list itself; anything else under Zervikon/
        // is taken for a widget header.
        const bool toCore = core.count(i.target) > 0;
        const auto reach = order.reach.find(from);
        // The order of the branches matters: the set may only be read once the folder is known to
        // exist. Each include is reported once at most, so a core file that breaks both rules is
        // listed under the widget header.
        if (reach == order.reach.end())
            violations.push_back(where(i) + ": " + from + " is not in FolderOrder.txt");
        else if (fromCore && !toCore)
            violations.push_back(where(i) + ": core code includes a widget header");
        else if (!reach->second.count(to))
            violations.push_back(where(i) + ": " + from + " does not build on " + to);
    }
    EXPECT_EQ(violations, std::vector<std::string>{});
}

TEST(FolderOrder, PlatformAndSharedIncludeNothingOfTheApp)
{
    std::vector<std::string> violations;
    for (const std::string folder : {"Platform", "shared"})
        for (const Include& i : includesUnder(folder)) {
            // Platform may include only itself, while shared may include itself and Platform. A
            // target without a slash names a neighbouring header and passes in both.
            const bool allowed = i.target.rfind("Platform/", 0) == 0
                || (folder == "shared" && i.target.rfind("shared/", 0) == 0) || i.target.find('/') == std::string::npos;
            if (!allowed)
                violations.push_back(where(i));
        }
    EXPECT_EQ(violations, std::vector<std::string>{});
}

} // namespace
