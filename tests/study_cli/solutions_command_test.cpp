// gep-study solutions as a user runs it: the listing, its JSON, and the drawn trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "genome/genome.hpp"
#include "study_program_support.hpp"
#include "study_support.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// The trees drawn for a real study: one picture per listed solution, under its number.
TEST(StudySolutions, TreesAreDrawnOnePerListedSolutionUnderItsNumber) {
    if (!on_path("dot")) GTEST_SKIP() << "dot is not installed (Debian package graphviz)";
    const TempDir dir;
    const Finished study = run_study(dir, {"--seeds", "1:1", "--quiet", "--out", "s.csv"});
    ASSERT_EQ(study.status, 0) << study.err;
    const Finished listed = run_study(dir, {"solutions", "s.csv", "--trees", "trees"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");

    // Each listed number with its chromosome, in the order listed.
    std::vector<std::pair<std::string, std::string>> solutions;
    std::istringstream listing(listed.out);
    for (std::string line; std::getline(listing, line);) {
        if (line.rfind("solution ", 0) == 0) {
            solutions.emplace_back(line.substr(9, line.find(',') - 9), "");
        } else if (const auto at = line.find("chromosome  "); at != std::string::npos) {
            ASSERT_FALSE(solutions.empty()) << line;
            solutions.back().second = line.substr(at + 12);
        }
    }
    ASSERT_FALSE(solutions.empty()) << listed.out;

    std::set<std::string> expected_files;
    for (std::size_t n = 0; n < solutions.size(); ++n) {
        const auto& [number, chromosome] = solutions[n];
        SCOPED_TRACE("solution " + number);
        ASSERT_EQ(number, std::to_string(n + 1));
        ASSERT_EQ(chromosome.size(), static_cast<std::size_t>(CHROMOSOME_LENGTH));
        const std::string name = "solution-" + number + ".svg";
        expected_files.insert(name);
        const SvgDocument svg(read_file(dir.file("trees/" + name)));
        ASSERT_TRUE(svg.well_formed());
        // Nodes are named gG_N in level order, which is the order a gene's symbols are read in,
        // so every label is the symbol at that place of the listed chromosome.
        const auto titles = svg.select("//svg:g[@class='node']/svg:title");
        const auto labels = svg.select("//svg:g[@class='node']/svg:text");
        ASSERT_EQ(titles.size(), labels.size());
        std::vector<std::string> drawn;
        std::vector<std::string> expected;
        std::set<int> genes;
        for (std::size_t k = 0; k < titles.size(); ++k) {
            drawn.push_back(titles[k] + " " + labels[k]);
            int gene = -1;
            int place = -1;
            if (titles[k] == "root") {
                expected.push_back("root +");
            } else if (std::sscanf(titles[k].c_str(), "g%d_%d", &gene, &place) == 2 && gene >= 0 &&
                       gene < GENES_PER_CHROMOSOME && place >= 0 && place < GENE_LENGTH) {
                genes.insert(gene);
                expected.push_back(titles[k] + " " + chromosome[gene * GENE_LENGTH + place]);
            } else {
                expected.push_back(titles[k] + " is no node of a gene");
            }
        }
        // Stop at the first wrong picture: a numbering fault would repeat on every one.
        ASSERT_EQ(drawn, expected);
        EXPECT_EQ(genes.size(), static_cast<std::size_t>(GENES_PER_CHROMOSOME));
    }
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("trees")))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, expected_files);

    // Drawn by dot, they carry the mark by which the next drawing may replace them.
    const Finished again = run_study(dir, {"solutions", "s.csv", "--trees", "trees"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
}

// --trees takes a new or empty folder, or one of earlier drawings only (marked as this program's),
// all of which go; another file there, a picture of the user's under a drawing's name, or no
// name, refuses it before any work and leaves it as it was. With --trees the listing, and the
// drawings, stop at 20 unless --top says otherwise.
TEST(StudySolutions, TreesGoOnlyIntoANewOrEmptyFolderOrOverEarlierDrawings) {
    const TempDir dir;
    ASSERT_EQ(run_study(dir, {"--seeds", "1:1", "--quiet", "--out", "s.csv"}).status, 0);
    std::filesystem::create_directory(dir.file("bin"));
    // As dot does, the graph's comment goes into the picture as an XML comment.
    write_script(dir.file("bin/dot"),
                 "mark=$(sed -n 's/^ *comment=\"\\(.*\\)\";$/\\1/p')\n"
                 "printf '<!-- %s -->\\n<svg>new</svg>\\n' \"$mark\"\n");
    const std::string mark = "<!-- an expression tree drawn by gep study -->\n";
    const std::string path = dir.file("bin") + ":/usr/bin:/bin";
    std::vector<std::string> thirty;
    for (int n = 1; n <= 30; ++n)
        thirty.push_back("solution-" + std::to_string(n) + ".svg");
    enum class Before { Nothing, Folder, File };
    const struct {
        const char* name;
        Before before;
        std::vector<std::string> files;  // in the folder before, as drawn by an earlier run
        std::vector<std::string> options;
        int status;
        std::size_t drawn;
        std::vector<std::string> users_files = {};  // the same names, not drawn by this program
    } cases[] = {
        {"a new folder", Before::Nothing, {}, {"--trees", "trees"}, 0, 20},
        {"an empty folder", Before::Folder, {}, {"--trees", "trees"}, 0, 20},
        {"more earlier drawings than new ones",
         Before::Folder,
         thirty,
         {"--trees", "trees"},
         0,
         20},
        {"--top 3", Before::Folder, thirty, {"--trees", "trees", "--top", "3"}, 0, 3},
        {"another file beside drawings",
         Before::Folder,
         {"solution-1.svg", "notes.txt"},
         {"--trees", "trees"},
         64,
         0},
        {"a drawing numbered as none is",
         Before::Folder,
         {"solution-01.svg"},
         {"--trees", "trees"},
         64,
         0},
        {"a file, not a folder", Before::File, {}, {"--trees", "trees"}, 64, 0},
        {"no name", Before::Nothing, {}, {"--trees", ""}, 64, 0},
        {"a picture of the user's under a drawing's name",
         Before::Folder,
         {"solution-1.svg", "solution-2.svg"},
         {"--trees", "trees"},
         64,
         0,
         {"solution-3.svg"}},
        {"an empty file under a drawing's name",
         Before::Folder,
         {},
         {"--trees", "trees"},
         64,
         0,
         {"solution-1.svg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("trees"));
        if (c.before == Before::File) write_file(dir.file("trees"), "old");
        if (c.before == Before::Folder) std::filesystem::create_directory(dir.file("trees"));
        for (const std::string& file : c.files)
            write_file(dir.file("trees/" + file), mark + "<svg>old</svg>\n");
        for (const std::string& file : c.users_files)
            write_file(dir.file("trees/" + file),
                       file == "solution-1.svg" ? "" : "<svg><!-- mine --></svg>\n");
        std::map<std::string, std::string> before;
        if (c.before == Before::Folder) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.file("trees")))
                before[entry.path().filename().string()] = read_file(entry.path().string());
        }
        std::vector<std::string> arguments{"solutions", "s.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());

        const Finished run = run_study(dir, arguments, path.c_str());

        EXPECT_EQ(run.status, c.status) << run.err;
        std::map<std::string, std::string> after;
        if (std::filesystem::is_directory(dir.file("trees"))) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.file("trees")))
                after[entry.path().filename().string()] = read_file(entry.path().string());
        }
        if (c.status != 0) {
            EXPECT_EQ(lines_in(run.err), 1u) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(after, before) << "a refused folder changed";
            if (c.before == Before::File) {
                EXPECT_EQ(read_file(dir.file("trees")), "old");
            }
            continue;
        }
        EXPECT_EQ(run.err, "");
        std::map<std::string, std::string> expected;
        for (std::size_t n = 1; n <= c.drawn; ++n)
            expected["solution-" + std::to_string(n) + ".svg"] = mark + "<svg>new</svg>\n";
        EXPECT_EQ(after, expected);
        std::size_t listed = 0;
        std::istringstream listing(run.out);
        for (std::string line; std::getline(listing, line);)
            listed += line.rfind("solution ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(listed, c.drawn);
    }
}

// --format json lists what the text lists, in the same order, with the same counts.
TEST(StudySolutions, JsonListsWhatTheTextLists) {
    const TempDir dir;
    ASSERT_EQ(run_study(dir, {"--seeds", "1:1", "--quiet", "--out", "s.csv"}).status, 0);
    const Finished text = run_study(dir, {"solutions", "s.csv", "--top", "2"});
    const Finished json = run_study(dir, {"solutions", "s.csv", "--top", "2", "--format", "json"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    std::vector<std::string> listed;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find("chromosome  "); at != std::string::npos)
            listed.push_back(line.substr(at + 12));
    }
    std::vector<std::string> in_json;
    for (const auto& solution : parsed["solutions"])
        in_json.push_back(solution["chromosome"]);
    EXPECT_EQ(in_json, listed);
    EXPECT_EQ(listed.size(), 2u);
    const std::string counts = "exact solutions: " + parsed["exact_solutions"].dump() + " of " +
                               parsed["solved_runs"].dump() + " solved runs\n";
    EXPECT_EQ(text.out.substr(text.out.rfind("exact solutions")), counts);
    EXPECT_NE(text.out.find("2 of " + parsed["distinct_solutions"].dump() + " distinct solutions"),
              std::string::npos)
        << text.out;
}

// A study of another experiment run by the program, listed with that experiment: every solved
// run's chromosome is one listed solution of the experiment's length, judged against its target;
// the same file with a target that is no formula is refused.
TEST(StudySolutions, AnotherExperimentsStudyIsListedWithItsFunctionsAndTarget) {
    const TempDir dir;
    write_file(dir.file("root.toml"),
               "runs = 10\ngenerations = 30\npopulation = 30\ngenes = 2\nhead = 5\n"
               "functions = \"+*/QF\"\ncases = [[0.25, 0.75], [1, 2], [4, 6], [9, 12]]\n"
               "mutation_points = 20\none_point_pairs = 2\ngene_recombination_pairs = 5\n"
               "target = \"a+sqrt(a)\"\n");
    ASSERT_EQ(
        run_study(dir, {"--experiment", "root.toml", "--seeds", "1:3", "--quiet", "--out", "s.csv"})
            .status,
        0);
    const std::string csv = read_file(dir.file("s.csv"));
    std::istringstream rows(csv.substr(csv.find("seed,run,")));
    std::string row;
    std::getline(rows, row);
    std::int64_t solved = 0;
    while (std::getline(rows, row))
        solved += row.find(",,") == std::string::npos ? 1 : 0;
    ASSERT_GT(solved, 0) << csv;

    const Finished json = run_study(dir, {"solutions", "s.csv", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["solved_runs"], solved);
    std::int64_t exact = 0;
    for (const auto& solution : parsed["solutions"]) {
        SCOPED_TRACE(solution.dump());
        EXPECT_EQ(solution["chromosome"].get<std::string>().size(), 2u * (5 + 6));
        const std::string verdict = solution["verdict"];
        EXPECT_TRUE(verdict == "exact" || verdict == "only on the cases" || verdict == "undecided");
        if (verdict == "exact") exact += solution["runs"].get<std::int64_t>();
    }
    EXPECT_EQ(parsed["exact_solutions"], exact);

    if (on_path("dot")) {
        const Finished drawn = run_study(dir, {"solutions", "s.csv", "--top", "1", "--trees", "t"});
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_TRUE(SvgDocument(read_file(dir.file("t/solution-1.svg"))).well_formed());
    }

    std::string junk = csv;
    junk.replace(junk.find("# target = \"a+sqrt(a)\""), 22, "# target = \"a+sqrt(a\"");
    write_file(dir.file("junk.csv"), junk);
    const Finished refused = run_study(dir, {"solutions", "junk.csv"});
    EXPECT_EQ(refused.status, 65);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("gep-study: junk.csv sets target = \"a+sqrt(a\", which is no "
                                "formula in a: ",
                                0),
              0u)
        << refused.err;
}

// A scaled study with held-out cases: the CSV carries both settings, its solved rows score again
// as scaled, and every solution is listed with its fit, its fit on the held-out cases and the
// looser judgement against the target. Sums of a can only be k a, so every solution is the
// target's line 2.5 a + 7 with A and B fitted.
TEST(StudySolutions, AScaledStudyIsListedWithItsFitAndHeldOutCases) {
    const TempDir dir;
    write_file(dir.file("line.toml"),
               "runs = 5\ngenerations = 3\nhead = 3\nfunctions = \"+-\"\nis_lengths = [1]\n"
               "cases = [[1, 9.5], [2, 12], [3, 14.5], [4, 17]]\nlinear_scaling = true\n"
               "test_cases = [[10, 32], [-2, 2]]\ntarget = \"2.5*a+7\"\n");
    ASSERT_EQ(
        run_study(dir, {"--experiment", "line.toml", "--seeds", "1:1", "--quiet", "--out", "s.csv"})
            .status,
        0);
    const std::string csv = read_file(dir.file("s.csv"));
    EXPECT_NE(csv.find("# linear_scaling = true\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("# test_cases = [[10, 32], [-2, 2]]\n"), std::string::npos) << csv;

    const Finished json = run_study(dir, {"solutions", "s.csv", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["solved_runs"], 5);
    std::int64_t exact = 0;
    std::int64_t up_to_constants = 0;
    for (const auto& solution : parsed["solutions"]) {
        SCOPED_TRACE(solution.dump());
        const std::string verdict = solution["verdict"];
        EXPECT_TRUE(verdict == "exact" || verdict == "exact up to constants");
        (verdict == "exact" ? exact : up_to_constants) += solution["runs"].get<std::int64_t>();
        EXPECT_EQ(solution["srbench_symbolic"], true);
        // On the line the held-out cases are too: 32 and 2.
        EXPECT_GE(solution["held_out"]["r2"].get<double>(), 0.999999);
        EXPECT_LE(solution["held_out"]["rmse"].get<double>(), 1e-9);
    }
    EXPECT_EQ(parsed["exact_solutions"], exact);
    EXPECT_EQ(parsed["exact_up_to_constants"], up_to_constants);
    // Recovered, for the summaries, counts both.
    const Finished summary = run_study(dir, {"summarize", "s.csv", "--summary", "s.json"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(nlohmann::json::parse(read_file(dir.file("s.json")))["recovered_runs"], 5);
    const Finished text = run_study(dir, {"solutions", "s.csv", "--top", "1"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\n  srbench     symbolic"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n  fit         R^2 "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nexact up to constants: " + std::to_string(up_to_constants) +
                            " of 5 solved runs\n"),
              std::string::npos)
        << text.out;
}

}  // namespace
}  // namespace gep
