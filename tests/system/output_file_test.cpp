/*
 * Tests how outputs are checked and written. check_output judges one path for an OutputMode and
 * either accepts it or returns a refusal: status 2 when the system reports an error, 64 when the
 * path is no regular file. same_file compares the files that two paths lead to, including names
 * not yet created. check_outputs reports only the first fault among named outputs, checked against
 * each other and the inputs, to an error stream. write_output_file and ReplacementFile write
 * beside the target and then replace it, following links and clearing the partial files of ended
 * writers. Landscape builds one file of every kind in a temporary folder.
 */
#include "system/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "system/exit_status.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

namespace fs = std::filesystem;

// A folder holding one of everything an output may be pointed at.
struct Landscape {
    Landscape() {
        write_file(dir.file("plain.txt"), "old");
        fs::create_directory(dir.file("sub"));
        EXPECT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
        fs::create_hard_link(dir.file("plain.txt"), dir.file("hard.txt"));
        fs::create_symlink("plain.txt", dir.file("to-plain"));
        // Points at new.txt, which does not exist yet; dangling-far points into a folder that does
        // not exist.
        fs::create_symlink("new.txt", dir.file("dangling"));
        fs::create_symlink("nowhere/new.txt", dir.file("dangling-far"));
        fs::create_symlink("/dev/null", dir.file("to-null"));
        fs::create_symlink("loop", dir.file("loop"));
        fs::create_directory(dir.file("locked"));
        write_file(dir.file("locked/kept.csv"), "rows");
        // Read and execute only: files inside can still be opened and written, but no entry can be
        // added, removed or renamed.
        fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Runs before the dir member is destroyed, giving the owner write access back to the locked
    // folder first.
    ~Landscape() { fs::permissions(dir.file("locked"), fs::perms::owner_all); }
    Landscape(const Landscape&) = delete;
    Landscape& operator=(const Landscape&) = delete;

    TempDir dir;
};

// Root may write into any folder, so what a locked one refuses can only be seen by others.
bool folders_can_refuse() {
    // The effective user id is 0 only for root.
    return geteuid() != 0;
}

TEST(CheckOutput, AcceptsRegularFilesAndNewNamesInWritableFoldersOnly) {
    const Landscape land;
    const struct {
        std::string path;  // in the landscape's folder, unless absolute
        OutputMode mode;
        int status;  // 0: accepted
        std::string reason;
        bool needs_locked_folder = false;
    } cases[] = {
        {"plain.txt", OutputMode::Replace, 0, ""},
        {"new.txt", OutputMode::Replace, 0, ""},
        {"to-plain", OutputMode::Replace, 0, ""},
        {"dangling", OutputMode::Replace, 0, ""},
        {"sub/new.txt", OutputMode::InPlace, 0, ""},
        {"nowhere/new.txt", OutputMode::Replace, 2, "cannot be written: "},
        {"dangling-far", OutputMode::InPlace, 2, "nowhere: No such file or directory"},
        {"plain.txt/new.txt", OutputMode::Replace, 2, "cannot be written: Not a directory"},
        {"loop", OutputMode::Replace, 2, "cannot be written: Too many levels of symbolic links"},
        {"sub", OutputMode::Replace, 64, "is a folder, not a regular file"},
        {"fifo", OutputMode::InPlace, 64, "is a FIFO, not a regular file"},
        {"/dev/null", OutputMode::InPlace, 64, "is a device, not a regular file"},
        {"to-null", OutputMode::Replace, 64, "is a device, not a regular file"},
        {"", OutputMode::Replace, 64, "is no file name"},
        // Written in place, a file needs no writable folder; replaced, it does.
        {"locked/kept.csv", OutputMode::InPlace, 0, ""},
        {"locked/kept.csv", OutputMode::Replace, 2, "locked: Permission denied", true},
        {"locked/new.csv", OutputMode::InPlace, 2, "locked: Permission denied", true},
    };
    for (const auto& c : cases) {
        // Cases that rely on a locked folder refusing are skipped when running as root.
        if (c.needs_locked_folder && !folders_can_refuse()) continue;
        // Empty and absolute paths are used as they are; every other path is joined to the
        // landscape's folder.
        const std::string path =
            c.path.empty() || c.path[0] == '/' ? c.path : land.dir.file(c.path);
        const auto refusal = check_output(path, c.mode);
        EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.path;
        const std::string reason = refusal ? refusal->reason : "";
        // The expected reason is matched as a substring, because refusals caused by system errors
        // also carry the full path; an empty expectation requires an empty reason.
        EXPECT_TRUE(c.reason.empty() ? reason.empty() : reason.find(c.reason) != std::string::npos)
            << c.path << ": " << reason;
    }
}

TEST(SameFile, ComparesFilesNotSpellings) {
    const Landscape land;
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {"plain.txt", "./plain.txt", true},  {"plain.txt", "sub/../plain.txt", true},
        {"plain.txt", "to-plain", true},     {"plain.txt", "hard.txt", true},
        {"new.txt", "sub/../new.txt", true}, {"new.txt", "dangling", true},
        {"sub/x", "sub/./x", true},          {"new.txt", "other.txt", false},
        {"plain.txt", "new.txt", false},     {"dangling", "dangling-far", false},
    };
    // Both orders are checked, so the comparison must be symmetric. The paired names show the
    // rule: dangling matches new.txt because it leads there even though new.txt is missing, while
    // dangling and dangling-far lead to different missing files.
    for (const auto& c : cases) {
        EXPECT_EQ(same_file(land.dir.file(c.a), land.dir.file(c.b)), c.same) << c.a << " " << c.b;
        EXPECT_EQ(same_file(land.dir.file(c.b), land.dir.file(c.a)), c.same) << c.b << " " << c.a;
    }
}

TEST(CheckOutputs, RefusesTheFirstFaultNamingItsOptions) {
    const Landscape land;
    const std::string plain = land.dir.file("plain.txt");
    const std::string fresh = land.dir.file("new.txt");
    const struct {
        const char* name;
        std::vector<NamedFile> inputs;
        std::vector<NamedOutput> outputs;
        int status;
        std::string err;
    } cases[] = {
        {"all fine",
         {{"the input", plain}},
         {{"--summary", fresh}, {"--plot", land.dir.file("x.svg")}},
         0,
         ""},
        {"an output names an input",
         {{"the input", plain}},
         {{"--plot", land.dir.file("to-plain")}},
         64,
         "prog: --plot " + land.dir.file("to-plain") + " names the same file as the input " +
             plain + "; nothing was run.\n"},
        {"two outputs name one new file",
         {},
         {{"--out", fresh, OutputMode::InPlace}, {"--summary", land.dir.file("dangling")}},
         64,
         "prog: --summary " + land.dir.file("dangling") + " names the same file as --out " + fresh +
             "; nothing was run.\n"},
        {"a FIFO before a clash",
         {{"the input", plain}},
         {{"--summary", plain}, {"--plot", land.dir.file("fifo")}},
         64,
         "prog: --plot " + land.dir.file("fifo") +
             " is a FIFO, not a regular file; nothing was run.\n"},
        {"a missing folder",
         {},
         {{"--summary", land.dir.file("nowhere/s.json")}},
         2,
         "prog: --summary " + land.dir.file("nowhere/s.json") + " cannot be written: " +
             land.dir.file("nowhere") + ": No such file or directory; nothing was run.\n"},
    };
    // In the FIFO case, --summary names the input, yet the FIFO is what gets reported, so every
    // output's kind is judged before any clash.
    for (const auto& c : cases) {
        std::ostringstream err;
        // The return value is the exit status; the message, prefixed with the program name and
        // ending "; nothing was run.", goes only to err.
        EXPECT_EQ(check_outputs("prog", c.inputs, c.outputs, err), c.status) << c.name;
        EXPECT_EQ(err.str(), c.err) << c.name;
    }
}

TEST(WriteOutputFile, ReplacesTheFileANameLeadsToOrNothing) {
    const struct {
        const char* name;
        std::string path;
        std::string error;   // empty: written
        std::string target;  // the file that holds the content afterwards
    } cases[] = {
        {"a new file", "new.txt", "", "new.txt"},
        {"a file replaced", "plain.txt", "", "plain.txt"},
        {"through a link", "to-plain", "", "plain.txt"},
        {"through a dangling link", "dangling", "", "new.txt"},
        {"a missing folder", "nowhere/new.txt", "No such file or directory", ""},
        {"a FIFO", "fifo", "it is a FIFO, not a regular file", ""},
        {"a folder", "sub", "it is a folder, not a regular file", ""},
    };
    for (const auto& c : cases) {
        // A fresh landscape for each case, so one write cannot change what the next case starts
        // from.
        const Landscape land;
        // The folder's names before writing, compared afterwards to show that no partial file is
        // left behind.
        std::set<std::string> names_before;
        for (const auto& entry : fs::directory_iterator(land.dir.path()))
            names_before.insert(entry.path().filename().string());

        const std::string error = write_output_file(land.dir.file(c.path), "new content");

        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(read_file(land.dir.file(c.target)), "new content") << c.name;
        } else {
            EXPECT_EQ(error, "cannot write " + land.dir.file(c.path) + ": " + c.error) << c.name;
            // A failed write must leave the file that to-plain leads to with its old content.
            EXPECT_EQ(read_file(land.dir.file("plain.txt")), "old") << c.name;
        }
        // Links stay links, and no partial file is left behind.
        for (const char* link : {"to-plain", "dangling", "dangling-far", "to-null"})
            EXPECT_TRUE(fs::is_symlink(land.dir.file(link))) << c.name << ": " << link;
        EXPECT_TRUE(fs::is_fifo(land.dir.file("fifo"))) << c.name;
        std::set<std::string> names_after;
        for (const auto& entry : fs::directory_iterator(land.dir.path()))
            names_after.insert(entry.path().filename().string());
        // A successful write may add only its target; inserting a name that already exists changes
        // nothing.
        if (c.error.empty()) names_before.insert(c.target);
        EXPECT_EQ(names_after, names_before) << c.name;
    }
}

// What takes the name while the output is written is looked at again before it is replaced.
TEST(ReplacementFile, LeavesAFifoThatTookTheNameMeanwhile) {
    const TempDir dir;
    ReplacementFile file(dir.file("s.svg"));
    ASSERT_TRUE(file.open()) << file.error();
    ASSERT_TRUE(file.write("picture"));
    // The FIFO takes the name between write and commit, so commit has to look at the target again
    // rather than rely on open's earlier check.
    ASSERT_EQ(mkfifo(dir.file("s.svg").c_str(), 0600), 0);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(),
              "cannot write " + dir.file("s.svg") + ": it is a FIFO, not a regular file");
    EXPECT_TRUE(fs::is_fifo(dir.file("s.svg")));
}

// The id of a process that has ended: a child, reaped.
pid_t ended_process() {
    // The parent reaps the child, so the returned id names no live process unless the system has
    // reused it.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// What a writer killed outright leaves beside its output is removed by the next writer of the
// same file; nothing else, and never what a live process (or another machine's) may still write.
TEST(ReplacementFile, RemovesThePartialsOfProcessesThatHaveEnded) {
    std::array<char, 256> host{};
    // Passing one less than the buffer size keeps the last zero byte, so the name is terminated
    // even if it was cut short.
    ASSERT_EQ(gethostname(host.data(), host.size() - 1), 0);
    // Partial names take the form target, ".partial-", host, "-", process id, "-", counter. Only
    // names of exactly that form, with this host, an ended process and a decimal counter, are
    // expected to be removed.
    const std::string mine = std::string("out.csv.partial-") + host.data() + "-";
    const std::string dead = std::to_string(ended_process());
    // The parent of the test process is alive while the test runs.
    const std::string live = std::to_string(getppid());
    const struct {
        std::string name;
        bool removed;
        bool folder = false;
    } cases[] = {
        {mine + dead + "-0", true},
        {mine + dead + "-17", true},
        {mine + live + "-0", false},
        {mine + std::to_string(getpid()) + "-5", false},  // this very process, still writing
        {"out.csv.partial-elsewhere.example-" + dead + "-0", false},
        {"other.csv.partial-" + std::string(host.data()) + "-" + dead + "-0", false},
        {mine + dead, false},
        {mine + dead + "-", false},
        {mine + dead + "-1x", false},
        {mine + "0-0", false},
        {mine + "-" + dead + "-0", false},
        {"out.csv.partial-notes", false},
        {mine + dead + "-3", false, true},  // a folder of the user's
    };
    const TempDir dir;
    for (const auto& c : cases) {
        if (c.folder)
            fs::create_directory(dir.file(c.name));
        else
            write_file(dir.file(c.name), "rows");
    }
    write_file(dir.file("out.csv"), "old");

    // Writing out.csv is what clears its ended partials; no separate call is made.
    ASSERT_EQ(write_output_file(dir.file("out.csv"), "new"), "");

    EXPECT_EQ(read_file(dir.file("out.csv")), "new");
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir.file(c.name)), !c.removed) << c.name;
}

// Through a link, the partials beside the file it names are the ones looked at.
TEST(ReplacementFile, LooksForPartialsBesideTheFileALinkNames) {
    std::array<char, 256> host{};
    ASSERT_EQ(gethostname(host.data(), host.size() - 1), 0);
    const TempDir dir;
    fs::create_directory(dir.file("data"));
    fs::create_symlink("data/out.csv", dir.file("link.csv"));
    const std::string suffix =
        std::string(".partial-") + host.data() + "-" + std::to_string(ended_process()) + "-0";
    write_file(dir.file("data/out.csv" + suffix), "rows");
    write_file(dir.file("link.csv" + suffix), "rows");

    // Written through the link, so only the partial beside data/out.csv, the file the link names,
    // is expected to go.
    ASSERT_EQ(write_output_file(dir.file("link.csv"), "new"), "");

    EXPECT_FALSE(fs::exists(dir.file("data/out.csv" + suffix)));
    EXPECT_TRUE(fs::exists(dir.file("link.csv" + suffix)));
    EXPECT_EQ(read_file(dir.file("data/out.csv")), "new");
}

TEST(WriteOutputFile, AReplacedFileKeepsItsPermissions) {
    const TempDir dir;
    write_file(dir.file("private.json"), "old");
    // Mode 0600: the replacement file must end up with these permissions, not the defaults a new
    // file would get.
    fs::permissions(dir.file("private.json"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(write_output_file(dir.file("private.json"), "new"), "");
    EXPECT_EQ(read_file(dir.file("private.json")), "new");
    EXPECT_EQ(fs::status(dir.file("private.json")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace gep
