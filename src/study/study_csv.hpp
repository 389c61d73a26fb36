// The study CSV: one row per run, written whole, one seed's runs at a time.
//
// Layout, after the header line `seed,run,solved_at,best_fitness,best_chromosome`:
//   seed             the run's seed, 0 .. 4294967295
//   run              the run, 0 .. 99; a seed's 100 rows stand together, in run order
//   solved_at        the first generation, 0 .. 99, whose best fitness was 1000; empty when the
//                    run never got there
//   best_fitness     the run's highest best fitness, written as the report file writes numbers
//                    (987, 1000): a whole number 0 .. 1000, exactly 1000 when solved_at is set
//   best_chromosome  90 symbols of `*+-/a`: the chromosome recorded at solved_at when solved,
//                    otherwise the one of the run's last record; a solved run's scores 1000
// Lines end with a newline alone. Seeds follow in order within one study.
//
// A study of any experiment but the classic one opens with its experiment, before the header:
// the line `# experiment`, then one line `# KEY = VALUE` per setting (TOML, as
// `gep --print-experiment` writes it). Its rows have that experiment's runs, generations and
// chromosome length and alphabet. A classic study has no such lines, so its files stay as they
// always were.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_result.hpp"
#include "evaluation/result_cache.hpp"
#include "experiment/experiment.hpp"

namespace gep {

inline constexpr std::string_view STUDY_CSV_HEADER =
    "seed,run,solved_at,best_fitness,best_chromosome\n";

// The lines before the header: empty for the classic experiment.
std::string study_csv_preamble(const Experiment& experiment);

// The rows of one seed's runs, each ending with a newline.
std::string format_seed_runs(std::uint32_t seed, const SeedResults& results);

// One run's row, with its newline.
void write_run_row(std::ostream& out, std::uint32_t seed, std::int32_t run,
                   const RunResult& result);

// A run sink for a study: a seed's rows and each run's solved generation (-1: never),
// made as the runs finish, without keeping the runs themselves.
class StudyRowSink {
  public:
    void start(std::uint32_t seed) {
        seed_ = seed;
        clear();
    }
    void clear();
    void push_back(const RunResult& result);
    std::string take_rows();
    std::vector<std::int32_t> take_solved() { return std::move(solved_); }

  private:
    std::uint32_t seed_ = 0;
    std::int32_t run_ = 0;
    std::ostringstream rows_;
    std::vector<std::int32_t> solved_;
};

struct StudyRow {
    std::uint32_t seed = 0;
    std::int32_t run = 0;
    std::optional<std::int32_t> solved_at;
    double best_fitness = 0.0;
    std::string best_chromosome;
};

// One row of `experiment` without its line end; the reason it is not a row otherwise. Only what
// the row says of itself is checked: a solved row's chromosome is scored by the reader.
struct RowParse {
    std::optional<StudyRow> row;
    std::string error;
};
RowParse parse_study_row(std::string_view line, const Experiment& experiment = CLASSIC_EXPERIMENT);

// One seed's complete runs as read back: the seed, where its rows start, and its rows.
struct SeedRuns {
    std::uint32_t seed = 0;
    std::int64_t line = 0;       // of its first row
    std::vector<StudyRow> runs;  // exactly the experiment's runs, in run order
};

// The solved generation of each run, -1 for a run never solved.
std::vector<std::int32_t> solved_generations(const SeedRuns& seed_runs);

// Reads a study CSV seed by seed. `tolerate_torn_end` accepts a file whose last seed's runs or
// line are incomplete, as a killed study leaves it; `complete_bytes` then tells where the whole
// seeds end. Otherwise every fault is an error naming the line, among them
// a solved row whose chromosome does not score the experiment's max fitness.
class StudyCsvReader {
  public:
    StudyCsvReader(std::istream& in, bool tolerate_torn_end)
        : in_(in), tolerate_torn_end_(tolerate_torn_end) {}
    // The evaluator holds on to experiment_, which must stay where it is.
    StudyCsvReader(const StudyCsvReader&) = delete;
    StudyCsvReader& operator=(const StudyCsvReader&) = delete;

    // False at the end of the data or at a fault; error() tells which.
    bool next(SeedRuns& seed_runs);

    // The file's experiment, known once the header has been read (after the first next()).
    const Experiment& experiment() const { return experiment_; }

    const std::string& error() const { return error_; }
    // Line number of the fault, 1 for the header.
    std::int64_t error_line() const { return error_line_; }
    std::int64_t complete_bytes() const { return complete_bytes_; }

  private:
    bool fail(std::int64_t line, std::string message);
    bool read_line(std::string& line);
    bool read_header();
    // The fitness the engine gives `chromosome`, one of experiment_'s symbols.
    std::int32_t score(const std::string& chromosome);

    std::istream& in_;
    bool tolerate_torn_end_;
    bool header_read_ = false;
    std::optional<StudyRow> pending_;
    std::int64_t pending_line_ = 0;
    std::int64_t line_number_ = 0;
    std::int64_t bytes_read_ = 0;
    std::int64_t pending_start_ = 0;
    std::int64_t complete_bytes_ = 0;
    std::string error_;
    std::int64_t error_line_ = 0;
    Experiment experiment_;
    std::unique_ptr<ResultCache> evaluator_;
    std::array<SymbolCode, 256> code_of_{};  // by symbol byte
    std::vector<SymbolCode> codes_;
    std::vector<double> outputs_;
    std::vector<double> targets_;  // for linear scaling
};

}  // namespace gep
