// The grid of a sweep: how --vary is read, the order and settings of its points, and file names
// that never mix two points up.
#include "sweep/sweep_plan.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "setting_samples.hpp"
#include "system/exit_status.hpp"
#include "test_support.hpp"

namespace gep {
namespace {

// Checks the sweep planner: parse_variation turns a --vary text into a key and its values, from
// comma lists that keep commas inside quotes and brackets or from low:high:step ranges; plan_sweep
// crosses the variations into points, each with its experiment and a CSV file name;
// point_file_name must keep those names distinct and usable as file names. The last test walks
// every key of experiment_settings and compares a one-point sweep with the same key given through
// --set.
TEST(SweepVariation, ListsAndRangesGiveTheirValues) {
    const struct {
        const char* text;
        const char* key;
        std::vector<std::string> values;
    } cases[] = {
        {"mutation_points=0,30,60", "mutation_points", {"0", "30", "60"}},
        {" head = 3 , 5 ", "head", {"3", "5"}},
        {"head=3:9:3", "head", {"3", "6", "9"}},
        {"head=3:10:3", "head", {"3", "6", "9"}},
        {"head=-2:-2:1", "head", {"-2"}},
        {R"(functions="+-*/","+,-")", "functions", {R"("+-*/")", R"("+,-")"}},
        {R"(functions='a,b',"c\",d")", "functions", {"'a,b'", R"("c\",d")"}},
        {"ris_lengths=[1, 2],[3]", "ris_lengths", {"[1, 2]", "[3]"}},
        {"cases=[[1, 2], [3, 4]],[[0, 1]]", "cases", {"[[1, 2], [3, 4]]", "[[0, 1]]"}},
    };
    // A valid text must give exactly its key and values; a range stops at the last step not past
    // its high end, so 3:10:3 gives 3, 6, 9, just as 3:9:3 does.
    for (const auto& c : cases) {
        const VariationParse parsed = parse_variation(c.text);
        ASSERT_TRUE(parsed.variation) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.variation->key, c.key) << c.text;
        EXPECT_EQ(parsed.variation->values, c.values) << c.text;
    }
    // Each malformed text must give no variation and a nonempty error: no values, an empty item,
    // an unknown key, non-numeric bounds, a descending range, a zero step, or a range as long as
    // 0:20000:1.
    for (const char* bad : {"head", "head=", "head=3,,5", "nothing=1,2", "head=a:b:c", "head=5:3:1",
                            "head=1:5:0", "head=0:20000:1"}) {
        const VariationParse parsed = parse_variation(bad);
        EXPECT_FALSE(parsed.variation) << bad;
        EXPECT_FALSE(parsed.error.empty()) << bad;
    }
}

// Two genes values times three head values give six points: point p has genes 2 + p/3 and head 5 +
// p%3, so point 4 is genes=3, head=6, and runs=4 from --set holds at every point.
TEST(SweepPlan, TheLastVaryChangesFastestAndEachPointIsItsExperiment) {
    const std::vector<Variation> grid{{"genes", {"2", "3"}}, {"head", {"5", "6", "7"}}};
    const SweepPlan plan = plan_sweep(std::nullopt, std::vector<std::string>{"runs=4"}, grid);
    ASSERT_EQ(plan.status, EXIT_COMPLETED) << plan.error;
    ASSERT_EQ(plan.points.size(), 6u);
    for (std::size_t p = 0; p < 6; ++p) {
        const Experiment& e = plan.points[p].experiment;
        EXPECT_EQ(e.runs, 4);
        EXPECT_EQ(e.genes, 2 + static_cast<int>(p / 3));
        EXPECT_EQ(e.head, 5 + static_cast<int>(p % 3));
        EXPECT_EQ(plan.points[p].file_name,
                  "genes=" + std::to_string(e.genes) + ",head=" + std::to_string(e.head) + ".csv");
    }
    EXPECT_EQ(point_label(plan.points[4]), "genes=3, head=6");
}

TEST(SweepPlan, FileNamesAreSafeAndNeverShared) {
    // Two long values that differ in their last digit only; appended, as g++ 12 warns wrongly
    // about "[" + std::string(400, '1').
    std::string long_one(1, '[');
    long_one.append(400, '1').append("]");
    std::string long_two(1, '[');
    long_two.append(399, '1').append("2]");
    // The points mix slashes, a leading dot, percent escapes, other quoting, two long values that
    // differ only in their last digit, and one value that spells out another point's two settings;
    // each name must be new, at most 160 characters, have no '/' or ' ', not start with '.', and
    // end in .csv.
    const std::vector<std::vector<std::pair<std::string, std::string>>> points{
        {{"functions", R"("+-*/")"}},    {{"functions", R"("+-*/Q")"}},   {{"functions", "'+-*/'"}},
        {{"functions", R"("../x")"}},    {{"functions", R"("%2F")"}},     {{"functions", R"("/")"}},
        {{"cases", "[[1, 2], [3, 4]]"}}, {{"cases", "[[1, 2], [3, 5]]"}}, {{"cases", long_one}},
        {{"cases", long_two}},           {{"genes", "2"}, {"head", "5"}}, {{"genes", "2,head=5"}},
    };
    std::set<std::string> names;
    for (const auto& settings : points) {
        const std::string name = point_file_name(settings);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_LE(name.size(), 160u) << name;
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_EQ(name.find(' '), std::string::npos) << name;
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".csv") << name;
    }
}

// Every key of the table can be varied: --vary KEY=VALUE is --set KEY=VALUE, in a file of its own,
// and a key varied with another of its field is one setting given twice.
TEST(SweepPlan, EveryKeyVariesAsItIsSet) {
    TempDir dir;
    write_file(dir.file("cases.csv"), SAMPLE_CASES_CSV);
    const std::vector<SettingSample> samples = setting_samples(dir.file("cases.csv"));
    for (const Setting& setting : experiment_settings()) {
        const std::string key(setting.key);
        const auto value = sample_of(key, samples);
        // sample_of has already recorded a failure for a key without a sample, so the loop only
        // moves on.
        if (!value) continue;
        const Variation variation = *parse_variation(key + "=" + *value).variation;
        EXPECT_EQ(variation.values, std::vector<std::string>{*value}) << key;
        const std::vector<Variation> line{variation};
        const SweepPlan plan = plan_sweep(std::nullopt, {}, line);
        ASSERT_EQ(plan.status, EXIT_COMPLETED) << key << ": " << plan.error;
        ASSERT_EQ(plan.points.size(), 1u) << key;
        // A one-value variation must build the same experiment that --set of that pair builds, and
        // its file name must start with the key.
        EXPECT_EQ(plan.points[0].experiment, set_alone(key, *value)) << key;
        EXPECT_TRUE(plan.points[0].file_name.starts_with(key + "=")) << key;
        // When written_key names a different key for the same field, varying both is refused with
        // EXIT_USAGE and an error naming that other key.
        const std::string other(written_key(key));
        if (other == key) continue;
        const std::vector<Variation> twice{variation, {other, {"[[1, 2]]"}}};
        const SweepPlan refused = plan_sweep(std::nullopt, {}, twice);
        EXPECT_EQ(refused.status, EXIT_USAGE) << key;
        EXPECT_EQ(refused.error, "--vary " + other + " is given twice") << key;
    }
}

}  // namespace
}  // namespace gep
