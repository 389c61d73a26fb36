// The faults of reading experiment files and --set texts, and which setting wins.
#include "experiment/experiment_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "experiment/experiment_file.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Files and --set texts that cannot make an experiment: the kind of fault and what the message
// must name.
TEST(LoadExperiment, RefusesWithTheKindAndThePlace) {
    using F = ExperimentFault;
    // Each row is one attempt to load an experiment, and one loop below runs them all. The row
    // holds the text to write as experiment.toml, the --set texts, the kind of fault expected, and
    // the words its message must contain. A row passes if the loader returns that fault kind and
    // every named word appears somewhere in the one-line message.
    const struct {
        const char* what;
        // With nullptr the loop passes std::nullopt as the file. Only the defaults and the row's
        // --set texts then make the experiment, as in "two variables with one-variable cases",
        // where the classic cases meet variables="xy".
        const char* file;  // experiment.toml; nullptr for none
        // The --set texts, in the order the loader applies them, so that the later of two is the
        // one checked ("runs=5" then "runs=0" is refused for runs).
        std::vector<std::string> sets;
        // Usage is expected only for a --set text that is not one key=value (no =, no key, an
        // unclosed list, no value, two keys) or that names an unknown key. Every fault in a value,
        // including a dotted key under a known one, is BadData.
        F fault;
        // Each entry is matched as a substring with find, so a message may hold more words around
        // them. This is how a row pins the line number, the key and the quoted value without
        // fixing the whole sentence.
        std::vector<std::string> named;  // each must appear in the message
    } rows[] = {
        {"unknown key", "runs = 5\n\nfrobnicate = 1\n", {}, F::BadData, {"line 3", "frobnicate"}},
        {"repeated key",
         "runs = 5\ngenerations = 5\nruns = 6\n",
         {},
         F::BadData,
         {"line 3", "runs"}},
        {"a section", "[runs]\n", {}, F::BadData, {"line 1", "runs"}},
        {"text for a number", "head = 3\nruns = \"5\"\n", {}, F::BadData, {"line 2", "runs"}},
        {"a fraction for a whole number", "population = 60.0\n", {}, F::BadData, {"population"}},
        {"a whole number out of range",
         "mutation_points = 2147483648\n",
         {},
         F::BadData,
         {"mutation_points"}},
        {"a number for text", "functions = 5\n", {}, F::BadData, {"functions"}},
        {"a fraction in a length table", "is_lengths = [1, 1.5]\n", {}, F::BadData, {"is_lengths"}},
        {"a number for a length table", "ris_lengths = 3\n", {}, F::BadData, {"ris_lengths"}},
        {"a case of three numbers", "cases = [[1, 2], [3, 4, 5]]\n", {}, F::BadData, {"cases"}},
        {"a case with text", "cases = [[1, \"x\"]]\n", {}, F::BadData, {"cases"}},
        {"TOML that does not parse", "runs = 5\ngenerations = [1,\n", {}, F::BadData, {"line"}},
        {"a refused setting",
         "population = 3125001\nfunctions = \"Q\"\ngenes = 4\n",
         {},
         F::BadData,
         {"population"}},
        {"an error that is no name", "error = 2\n", {}, F::BadData, {"error"}},
        {"a precision that is text", "precision = \"0.1\"\n", {}, F::BadData, {"precision"}},
        {"a chain that is no list", "chain = \"ris\"\n", {}, F::BadData, {"chain"}},
        {"a chain of numbers", "chain = [1, 2]\n", {}, F::BadData, {"chain"}},
        {"a fractional selection range",
         "selection_range = 20.5\n",
         {},
         F::BadData,
         {"selection_range"}},
        {"a refused --set", nullptr, {"population=0"}, F::BadData, {"population"}},
        {"functions with a repeat", "functions = \"+-+\"\n", {}, F::BadData, {"functions"}},
        {"functions outside the library", "functions = \"+x\"\n", {}, F::BadData, {"functions"}},
        {"12 functions", "functions = \"QFTEL*/%P+-/\"\n", {}, F::BadData, {"functions"}},
        {"cases and cases_file",
         "cases = [[1, 2]]\ncases_file = \"c.csv\"\n",
         {},
         F::BadData,
         {"cases", "cases_file"}},
        {"a missing cases file", "cases_file = \"none.csv\"\n", {}, F::BadData, {"none.csv"}},
        {"a cases file with another header",
         "cases_file = \"header.csv\"\n",
         {},
         F::BadData,
         {"header.csv", "line 1"}},
        {"a cases file with Windows line ends",
         "cases_file = \"crlf.csv\"\n",
         {},
         F::BadData,
         {"crlf.csv", "line 1"}},
        {"a cases file with text for a number",
         "cases_file = \"text.csv\"\n",
         {},
         F::BadData,
         {"text.csv", "line 3"}},
        {"an empty cases file", "cases_file = \"empty.csv\"\n", {}, F::BadData, {"empty.csv"}},
        {"a cases file of a header alone",
         "cases_file = \"header-only.csv\"\n",
         {},
         F::BadData,
         {"cases"}},
        // Each message names the actual fault, not a neighbour of it.
        {"a length beyond 32 bits",
         "ris_lengths = [1, 3000000000]\n",
         {},
         F::BadData,
         {"line 1", "ris_lengths holds 3000000000, out of range"}},
        {"bytes that are not UTF-8 opening line 2",
         "runs = 5\n\xff\n",
         {},
         F::BadData,
         {"line 2: not UTF-8 text"}},
        {"bytes that are not UTF-8 in a comment on line 3",
         "runs = 5\n\ngenerations = 5 # \xc3\x28\n",
         {},
         F::BadData,
         {"line 3: not UTF-8 text"}},
        {"a quoted key given twice",
         "\"ruruns\" = 5\n\"ruruns\" = 6\n",
         {},
         F::BadData,
         {"line 2: the key \"ruruns\" is given a second time"}},
        {"a quoted key with a dot given twice",
         "runs = 5\n'a.b' = 5\n'a.b' = 6\n",
         {},
         F::BadData,
         {"line 3: the key 'a.b' is given a second time"}},
        {"a folder as the cases file",
         "cases_file = \"sub\"\n",
         {},
         F::BadData,
         {"line 1", "the cases file", "sub is a folder, not a regular file"}},
        {"variables not text", "variables = 5\n", {}, F::BadData, {"line 1", "variables"}},
        {"two variables with one-variable cases",
         nullptr,
         {"variables=\"xy\""},
         F::BadData,
         {"cases: case 1 holds 2 numbers, not 3 (x, y, target)"}},
        {"constants not a list", "constants = \"1=1\"\n", {}, F::BadData, {"constants"}},
        {"a constant without a value",
         "constants = [\"1=\"]\n",
         {},
         F::BadData,
         {"constants", "\"1=\""}},
        {"a constant of two characters",
         "constants = [\"12=3\"]\n",
         {},
         F::BadData,
         {"constants", "\"12=3\""}},
        {"a constant of text", "constants = [\"k=two\"]\n", {}, F::BadData, {"constants"}},
        {"a constant that is no string", "constants = [1]\n", {}, F::BadData, {"constants"}},
        {"a constant at infinity",
         nullptr,
         {"constants=[\"k=inf\"]"},
         F::BadData,
         {"constants: 'k'", "not finite"}},
        {"a constant named as the variable",
         "constants = [\"a=1\"]\n",
         {},
         F::BadData,
         {"constants: 'a' is a variable"}},
        {"stop_when_solved as a number",
         "stop_when_solved = 1\n",
         {},
         F::BadData,
         {"line 1", "stop_when_solved"}},
        {"a cases file without a variable's column",
         "variables = \"xy\"\ncases_file = \"x-only.csv\"\n",
         {},
         F::BadData,
         {"x-only.csv line 1", "missing"}},
        {"a cases file with an unknown column",
         "variables = \"xy\"\ncases_file = \"xyz.csv\"\n",
         {},
         F::BadData,
         {"xyz.csv line 1", "'z'"}},
        {"a cases file with a repeated column",
         "variables = \"xy\"\ncases_file = \"xxy.csv\"\n",
         {},
         F::BadData,
         {"xxy.csv line 1", "'x' comes twice"}},
        {"a cases file row of too few numbers",
         "variables = \"xy\"\ncases_file = \"short-row.csv\"\n",
         {},
         F::BadData,
         {"short-row.csv line 3"}},
        {"a kernel file as the cases file",
         "cases_file = \"/proc/version\"\n",
         {},
         F::BadData,
         {"the cases file /proc/version is a kernel file"}},
        {"a device as the cases file",
         "cases_file = \"/dev/zero\"\n",
         {},
         F::BadData,
         {"the cases file /dev/zero is a device, not a regular file"}},
        // A cases file's fault is told against the cases file, whatever the value.
        {"nan in a cases file",
         "cases_file = \"nan.csv\"\n",
         {},
         F::BadData,
         {"nan.csv line 3: 'nan' is not a finite number"}},
        {"inf in a cases file",
         "cases_file = \"inf.csv\"\n",
         {},
         F::BadData,
         {"inf.csv line 2: '-inf' is not a finite number"}},
        // A character that is not ASCII is quoted whole, not as half a UTF-8 sequence.
        {"a variable that is not ASCII",
         nullptr,
         {"variables=\"\xc3\xa9\""},
         F::BadData,
         {"variables: '\xc3\xa9' is not a lowercase letter"}},
        {"a function that is not ASCII",
         nullptr,
         {"functions=\"+\xc3\xa9\""},
         F::BadData,
         {"functions: '\xc3\xa9' is not one of"}},
        {"--set without =", nullptr, {"population"}, F::Usage, {"--set population"}},
        {"--set without key", nullptr, {"=3"}, F::Usage, {"--set =3"}},
        {"--set with an unclosed list", nullptr, {"x=[1"}, F::Usage, {"x=[1"}},
        {"--set without value", nullptr, {"runs="}, F::Usage, {"runs="}},
        {"--set of two keys", nullptr, {"runs=1\ngenerations=2"}, F::Usage, {"runs=1"}},
        {"--set of an unknown key", "runs = 5\n", {"frobnicate=1"}, F::Usage, {"frobnicate"}},
        // A dotted key is a table under a known key: a wrong type, not a malformed --set.
        {"--set of a dotted key", nullptr, {"runs.x=1"}, F::BadData, {"--set runs.x=1", "runs"}},
        {"--set of a wrong type", nullptr, {"runs=\"5\""}, F::BadData, {"--set", "runs"}},
        {"the later of two --set is refused", nullptr, {"runs=5", "runs=0"}, F::BadData, {"runs"}},
    };
    // The cases files are written once, before the loop, and the rows name them by bare file name.
    // The loader finds them beside experiment.toml in this folder, not in the process's working
    // folder.
    TempDir dir;
    // A well-formed file, so that "cases and cases_file" fails on the two keys given together and
    // not on a file that cannot be read.
    write_file(dir.file("c.csv"), "a,target\n1,2\n");
    write_file(dir.file("header.csv"), "a,f\n1,2\n");
    write_file(dir.file("crlf.csv"), "a,target\r\n1,2\r\n");
    write_file(dir.file("text.csv"), "a,target\n1,2\n3,four\n");
    // No header at all; the message has only the file name to point to.
    write_file(dir.file("empty.csv"), "");
    // The header is valid but no row follows, so the refusal is about cases rather than about the
    // file's format.
    write_file(dir.file("header-only.csv"), "a,target\n");
    write_file(dir.file("x-only.csv"), "x,target\n1,2\n");
    // z is not among the variables x and y, so the unknown column is quoted as 'z'.
    write_file(dir.file("xyz.csv"), "x,y,z,target\n1,2,3,4\n");
    // x comes twice in the header, so its value would be ambiguous.
    write_file(dir.file("xxy.csv"), "x,x,y,target\n1,2,3,4\n");
    write_file(dir.file("short-row.csv"), "y,target,x\n1,2,3\n1,2\n");
    write_file(dir.file("nan.csv"), "a,target\n1,2\nnan,3\n");
    write_file(dir.file("inf.csv"), "target,a\n-inf,1\n");
    // A folder under the given name, so the cases file exists but is not a regular file.
    std::filesystem::create_directory(dir.file("sub"));
    // One path is rewritten by every row that has a file, so each row's text replaces the previous
    // row's.
    const std::string file = dir.file("experiment.toml");
    for (const auto& row : rows) {
        // Declared inside the loop, so a nullptr row gives no file even when an earlier row wrote
        // one.
        std::optional<std::string> given;
        if (row.file != nullptr) {
            write_file(file, row.file);
            given = file;
        }
        // The rows' --set texts are passed as they stand, so an empty list means the file alone
        // decides.
        const LoadedExperiment loaded = load_experiment(given, row.sets);
        // The actual message is printed beside the row's name, so a failing row shows what the
        // loader said.
        EXPECT_EQ(loaded.fault, row.fault) << row.what << ": " << loaded.error;
        // Every named part must be found, not just one; an empty named list checks only the fault
        // kind.
        for (const std::string& part : row.named)
            EXPECT_NE(loaded.error.find(part), std::string::npos)
                << row.what << ": " << loaded.error;
        // No message may span lines, whatever the fault, including one quoted from a file's own
        // text.
        EXPECT_EQ(loaded.error.find('\n'), std::string::npos) << row.what << ": " << loaded.error;
    }
    // No file of this name is ever written. A missing experiment file is a data fault, not a usage
    // fault, and its path appears in the message.
    const LoadedExperiment missing = load_experiment(dir.file("missing.toml"), {});
    EXPECT_EQ(missing.fault, ExperimentFault::BadData);
    EXPECT_NE(missing.error.find("missing.toml"), std::string::npos) << missing.error;
}

// A folder reads as an empty file, which would be the classic experiment: it is refused, as is a
// file that is not there.
TEST(LoadExperiment, OnlyAFileThatCanBeReadIsAnExperiment) {
    // A new empty folder for this test alone. Its own path is used as the folder case.
    TempDir dir;
    // The folder itself, and a file name in it that is never created.
    for (const std::string& path : {dir.path().string(), dir.file("none.toml")}) {
        const LoadedExperiment loaded = load_experiment(path, {});
        EXPECT_EQ(loaded.fault, ExperimentFault::BadData) << path;
        // An rfind from position 0 tests for a prefix: the message must begin with the exact path
        // followed by ": ".
        EXPECT_EQ(loaded.error.rfind(path + ": ", 0), 0u) << loaded.error;
    }
    // A device or a kernel file reads as empty or as text of its own; neither is an experiment.
    const std::pair<std::string, std::string> others[] = {
        {"/dev/zero", "/dev/zero: is a device, not a regular file"},
        {"/dev/null", "/dev/null: is a device, not a regular file"},
        {"/proc/version", "/proc/version: is a kernel file (/proc or /sys), not a regular file"}};
    // These paths exist on Linux, each with a fixed message naming what kind of thing the path is.
    for (const auto& [path, error] : others) {
        const LoadedExperiment loaded = load_experiment(path, {});
        // A device or a kernel file is refused as a data fault, like a folder.
        EXPECT_EQ(loaded.fault, ExperimentFault::BadData) << path;
        // The whole message is compared for equality, not searched for a substring as in the rows
        // above.
        EXPECT_EQ(loaded.error, error);
    }
}

// Settings in the order given, the later of a key winning; cases and cases_file replace each
// other; a cases file is found beside its experiment file, wherever the program runs.
TEST(LoadExperiment, LaterSettingsWin) {
    // The files live in a subfolder, so a relative cases_file can only resolve if it is taken
    // against the experiment file's folder.
    TempDir dir;
    // "elsewhere" holds both the experiment file and its cases file.
    std::filesystem::create_directory(dir.path() / "elsewhere");
    // Two rows that become from_csv below. 1e3 reads as 1000.0, and each line's a comes first and
    // target second.
    write_file(dir.file("elsewhere/c.csv"), "a,target\n-1.5,2\n1e3,-0.25\n");
    // Each case is {a, target}, in the same order as the file's columns.
    const std::vector<ExperimentCase> from_csv{{-1.5, 2.0}, {1e3, -0.25}};
    // The experiment file sits beside c.csv, so the bare name "c.csv" in its text finds that file.
    const std::string file = dir.file("elsewhere/e.toml");
    // Each row gives the experiment text, the --set texts, and the population and cases expected
    // after all are applied. Rows that never set population expect 60, the default.
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> sets;
        std::int32_t population;
        // Compared whole, so both which source won and every value read from the file must match.
        std::vector<ExperimentCase> cases;
    } rows[] = {
        {"the file over the defaults",
         "population = 50\ncases_file = \"c.csv\"\n",
         {},
         50,
         from_csv},
        {"--set over the file",
         "population = 50\n",
         {"population=40", "population=45"},
         45,
         CLASSIC_EXPERIMENT.cases},
        {"--set cases over the file's cases_file",
         "cases_file = \"c.csv\"\n",
         {"cases=[[2, 3]]"},
         60,
         {{2.0, 3.0}}},
        {"--set cases_file over the file's cases",
         "cases = [[7, 8]]\n",
         {"cases_file=\"" + dir.file("elsewhere/c.csv") + "\""},
         60,
         from_csv},
    };
    // The rows share one file, rewritten for each, and each load sees only its own row's text.
    for (const auto& row : rows) {
        // A row's text fully replaces the file, so no key carries over from the previous row.
        write_file(file, row.text);
        // The --set texts are applied after the file's keys, in list order. In the second row
        // population goes 50, then 40, then 45.
        const LoadedExperiment loaded = load_experiment(file, row.sets);
        // A failed load stops the test, since the fields compared next would mean nothing.
        ASSERT_EQ(loaded.fault, ExperimentFault::None) << row.what << ": " << loaded.error;
        // The population shows which source won for a plain key.
        EXPECT_EQ(loaded.experiment.population, row.population) << row.what;
        // The cases show that the later of cases and cases_file replaces the earlier, whichever of
        // the file and --set holds it.
        EXPECT_EQ(loaded.experiment.cases, row.cases) << row.what;
    }
}

}  // namespace
}  // namespace gep
