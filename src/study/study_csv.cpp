/*
 * Writes and reads the study CSV: one row per run (seed, run, solved_at, best_fitness,
 * best_chromosome), optionally placed after '# '-prefixed experiment lines. Writing goes through
 * write_run_row, which both format_seed_runs and StudyRowSink use as runs finish. StudyCsvReader
 * reads the optional preamble and the header once, then next returns each seed's rows grouped and
 * checked, re-scoring solved chromosomes with the experiment's evaluator. complete_bytes_ tracks
 * where the last whole seed ends, so a torn tail can be located.
 */
#include "study/study_csv.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

#include "evaluation/fitness.hpp"
#include "evaluation/linear_scaling.hpp"
#include "experiment/experiment_file.hpp"
#include "experiment/settings.hpp"
#include "system/decimal.hpp"

namespace gep {

namespace {

constexpr std::string_view PREAMBLE_FIRST_LINE = "# experiment";

// Accepts only 0 to count - 1; for example, with count 100, '99' passes while '100' is refused, as
// is any text that parse_decimal_u32 rejects.
std::optional<std::int32_t> parse_index(std::string_view text, std::int32_t count) {
    const std::optional<std::uint32_t> value = parse_decimal_u32(text);
    if (!value || *value >= static_cast<std::uint32_t>(count)) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

}  // namespace

void write_run_row(std::ostream& out, std::uint32_t seed, std::int32_t run,
                   const RunResult& result) {
    out << seed << ',' << run << ',';
    // An unsolved run leaves the third column empty, which parse_study_row reads back as having no
    // solved_at.
    if (result.solved_at) out << *result.solved_at;
    out << ',' << result.best_fitness << ',';
    out.write(result.best_chromosome.data(),
              static_cast<std::streamsize>(result.best_chromosome.size()));
    out << '\n';
}

std::string format_seed_runs(std::uint32_t seed, const SeedResults& results) {
    std::ostringstream rows;
    std::int32_t run = 0;
    for (const RunResult& result : results)
        write_run_row(rows, seed, run++, result);
    return std::move(rows).str();
}

void StudyRowSink::clear() {
    run_ = 0;
    // Empties the buffer; the clear() on the next line resets the stream's error flags, which str
    // does not do.
    rows_.str({});
    rows_.clear();
    solved_.clear();
}

void StudyRowSink::push_back(const RunResult& result) {
    write_run_row(rows_, seed_, run_++, result);
    solved_.push_back(result.solved_at.value_or(-1));
}

std::string StudyRowSink::take_rows() {
    // The string is moved out, and str({}) then makes sure the buffer is empty with its positions
    // reset before the next seed's rows.
    std::string rows = std::move(rows_).str();
    rows_.str({});
    return rows;
}

std::string study_csv_preamble(const Experiment& experiment) {
    // The classic experiment writes no preamble, so its file starts with the header alone.
    if (experiment == CLASSIC_EXPERIMENT) return {};
    std::string preamble(PREAMBLE_FIRST_LINE);
    preamble += '\n';
    std::istringstream lines(experiment_toml(experiment));
    std::string line;
    while (std::getline(lines, line)) {
        // Blank and comment lines of the TOML are dropped, and each remaining line becomes a '# '
        // line, which read_header strips back off.
        if (line.empty() || line[0] == '#') continue;
        preamble += "# " + line + "\n";
    }
    return preamble;
}

RowParse parse_study_row(std::string_view line, const Experiment& e) {
    const std::string last_run = std::to_string(e.runs - 1);
    const std::string last_generation = std::to_string(e.generations - 1);
    std::array<std::string_view, 5> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        // Checked before storing, so a sixth field is refused without writing past the array.
        if (count == fields.size()) return {std::nullopt, "more than 5 columns"};
        // When comma is npos, comma - start still covers the rest of the line because substr
        // clamps the length.
        fields[count++] = line.substr(start, comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count != fields.size())
        return {std::nullopt, std::to_string(count) + " columns where 5 were expected"};

    StudyRow row;
    const std::optional<std::uint32_t> seed = parse_decimal_u32(fields[0]);
    if (!seed) return {std::nullopt, "seed '" + std::string(fields[0]) + "' is not a seed"};
    row.seed = *seed;
    const std::optional<std::int32_t> run = parse_index(fields[1], e.runs);
    if (!run) return {std::nullopt, "run '" + std::string(fields[1]) + "' is not 0 to " + last_run};
    row.run = *run;
    if (!fields[2].empty()) {
        row.solved_at = parse_index(fields[2], e.generations);
        if (!row.solved_at)
            return {std::nullopt, "solved_at '" + std::string(fields[2]) +
                                      "' is not empty or 0 to " + last_generation};
    }
    const std::optional<double> fitness = parse_finite_double(fields[3]);
    if (!fitness)
        return {std::nullopt, "best_fitness '" + std::string(fields[3]) + "' is not a number"};
    // Fitness is a sum of whole scores per case, so anything else was never written by a study.
    const auto max = static_cast<double>(e.max_fitness());
    const std::string max_text = std::to_string(e.max_fitness());
    // Example: with a max of 10, '7' passes, while '7.5' and '11' are refused.
    if (*fitness < 0.0 || *fitness > max || *fitness != std::floor(*fitness))
        return {std::nullopt, "best_fitness '" + std::string(fields[3]) +
                                  "' is not a whole number 0 to " + max_text};
    // A solved run must hold exactly the max, and the max must come with solved_at, so the two
    // columns agree in both directions.
    if (row.solved_at && *fitness != max)
        return {std::nullopt, "solved_at " + std::string(fields[2]) + " with best_fitness " +
                                  std::string(fields[3]) + "; a solved run's is " + max_text};
    if (!row.solved_at && *fitness == max)
        return {std::nullopt, "best_fitness " + std::string(fields[3]) +
                                  " without solved_at; a run that reaches it is solved"};
    row.best_fitness = *fitness;
    const std::string_view chromosome = fields[4];
    const std::string symbols = e.symbols();
    // Checks length and alphabet only; whether the chromosome really scores the max is checked
    // later by the reader's score.
    if (chromosome.size() != static_cast<std::size_t>(e.chromosome_length()) ||
        chromosome.find_first_not_of(symbols) != std::string_view::npos)
        return {std::nullopt, "best_chromosome is not " + std::to_string(e.chromosome_length()) +
                                  " symbols of " + symbols};
    row.best_chromosome.assign(chromosome.begin(), chromosome.end());
    return {row, {}};
}

std::vector<std::int32_t> solved_generations(const SeedRuns& seed_runs) {
    std::vector<std::int32_t> solved;
    solved.reserve(seed_runs.runs.size());
    for (const StudyRow& run : seed_runs.runs)
        solved.push_back(run.solved_at.value_or(-1));
    return solved;
}

// Records the failure's line and message and returns false, so callers can return fail(...)
// directly.
bool StudyCsvReader::fail(std::int64_t line, std::string message) {
    error_line_ = line;
    error_ = std::move(message);
    return false;
}

// A line without its end; false at the end of the data. A last line without a newline is torn
// when the end may be torn, and taken as it stands otherwise.
bool StudyCsvReader::read_line(std::string& line) {
    // Once an error is recorded, every further read stops at once.
    if (!error_.empty() || !std::getline(in_, line)) return false;
    ++line_number_;
    // getline sets eof only when the last line has no newline, so a line is whole exactly when eof
    // is still clear.
    const bool whole = !in_.eof();
    if (!whole && tolerate_torn_end_) return false;
    // A file saved on Windows: one plain message rather than a malformed header or row.
    if (!line.empty() && line.back() == '\r')
        return fail(line_number_, "Windows line ends (CRLF); convert the file to newlines alone");
    // The newline is counted only for whole lines, so bytes_read_ stays the byte offset just past
    // the data read so far.
    bytes_read_ += static_cast<std::int64_t>(line.size()) + (whole ? 1 : 0);
    return true;
}

// The experiment's lines, if any, then the header.
bool StudyCsvReader::read_header() {
    const std::string header(STUDY_CSV_HEADER.substr(0, STUDY_CSV_HEADER.size() - 1));
    std::string line;
    if (!read_line(line))
        return error_.empty() ? fail(1, "not a study CSV: the first line is not '" + header + "'")
                              : false;
    // Collects every following line that starts with '# ' as the experiment's TOML; the first line
    // that does not must be the header.
    if (line == PREAMBLE_FIRST_LINE) {
        std::string text;
        while (read_line(line) && line.rfind("# ", 0) == 0)
            text += line.substr(2) + "\n";
        if (!error_.empty()) return false;
        const LoadedExperiment loaded = parse_experiment_text(
            text, "its experiment (lines 1 to " + std::to_string(line_number_ - 1) + ")");
        if (loaded.fault != ExperimentFault::None) return fail(1, loaded.error);
        experiment_ = loaded.experiment;
        if (line + '\n' != STUDY_CSV_HEADER)
            return fail(line_number_,
                        "not a study CSV: the line after its experiment is not '" + header + "'");
    } else if (line + '\n' != STUDY_CSV_HEADER) {
        return fail(1, "not a study CSV: the first line is not '" + header + "'");
    }
    // From here complete_bytes_ marks the end of the header, and each whole seed moves it forward.
    complete_bytes_ = bytes_read_;
    evaluator_ = std::make_unique<ResultCache>(experiment_);
    const std::string symbols = experiment_.symbols();
    // Builds a byte-to-code table so that score maps each chromosome character with one lookup;
    // symbol k gets code k + 1.
    for (std::size_t k = 0; k < symbols.size(); ++k)
        code_of_[static_cast<unsigned char>(symbols[k])] = static_cast<SymbolCode>(k + 1);
    // These buffers are sized once per file, so score reuses them for every solved row.
    codes_.resize(static_cast<std::size_t>(experiment_.chromosome_length()));
    outputs_.resize(static_cast<std::size_t>(experiment_.case_count()));
    targets_.clear();
    for (const ExperimentCase& c : experiment_.cases)
        targets_.push_back(c.target);
    return true;
}

std::int32_t StudyCsvReader::score(const std::string& chromosome) {
    for (std::size_t p = 0; p < chromosome.size(); ++p)
        codes_[p] = code_of_[static_cast<unsigned char>(chromosome[p])];
    // The evaluator and the fitness routines are given a population of one, as spans of a single
    // element.
    std::array<char, 1> flag{};
    (*evaluator_)(codes_, flag, outputs_);
    // When the experiment uses linear scaling, the outputs are scaled against the targets before
    // fitness is computed, following the experiment's own settings.
    if (experiment_.linear_scaling) scale_population(targets_, flag, outputs_);
    std::array<std::int32_t, 1> fitness{};
    std::array<double, 1> relative{};
    PopulationStatistics statistics;
    compute_experiment_fitness(experiment_, flag, outputs_, fitness, relative, statistics);
    return fitness[0];
}

bool StudyCsvReader::next(SeedRuns& seed_runs) {
    if (!error_.empty()) return false;
    std::string line;
    if (!header_read_) {
        header_read_ = true;
        if (!read_header()) return false;
    }
    const auto runs = static_cast<std::size_t>(experiment_.runs);
    const std::string needs = "; it needs runs 0 to " + std::to_string(experiment_.runs - 1);
    seed_runs.runs.clear();
    std::int64_t first_line = 0;
    for (;;) {
        std::optional<StudyRow> row;
        std::int64_t row_line = 0;
        std::int64_t row_start = 0;
        // A row read while finishing the previous seed belongs to the next one, so it is taken
        // first, together with its line and byte offset.
        if (pending_) {
            row = pending_;
            pending_.reset();
            row_line = pending_line_;
            row_start = pending_start_;
        } else {
            const std::int64_t start = bytes_read_;
            if (read_line(line)) {
                RowParse parsed = parse_study_row(line, experiment_);
                if (!parsed.row) return fail(line_number_, parsed.error);
                // An unsolved row's chromosome is its last generation's best, which need not
                // score best_fitness; a solved row's must score the max.
                if (parsed.row->solved_at) {
                    const std::int32_t fitness = score(parsed.row->best_chromosome);
                    if (fitness != experiment_.max_fitness())
                        return fail(line_number_, "best_chromosome scores " +
                                                      std::to_string(fitness) + ", not the " +
                                                      std::to_string(experiment_.max_fitness()) +
                                                      " of a solved run");
                }
                row = parsed.row;
                row_line = line_number_;
                row_start = start;
            } else if (!error_.empty()) {
                return false;
            }
        }
        if (!row) {
            // The end of the data.
            if (seed_runs.runs.empty()) return false;
            // A whole last seed moves complete_bytes_ to the end of the data.
            if (seed_runs.runs.size() == runs) {
                complete_bytes_ = bytes_read_;
                return true;
            }
            // When a torn end is allowed, a short last seed is not an error: next returns false,
            // and complete_bytes_ still points to where that seed began.
            if (tolerate_torn_end_) return false;
            return fail(first_line, "experiment " + std::to_string(seed_runs.seed) +
                                        " ends after run " +
                                        std::to_string(seed_runs.runs.back().run) + needs);
        }
        if (seed_runs.runs.empty()) {
            seed_runs.seed = row->seed;
            seed_runs.line = row_line;
            first_line = row_line;
        } else if (row->seed != seed_runs.seed || seed_runs.runs.size() == runs) {
            if (seed_runs.runs.size() != runs)
                return fail(row_line, "experiment " + std::to_string(seed_runs.seed) +
                                          " ends after run " +
                                          std::to_string(seed_runs.runs.back().run) + needs);
            // The row is kept for the next call, and complete_bytes_ is set to its start so that
            // it marks the end of the seed being returned.
            pending_ = row;
            pending_line_ = row_line;
            pending_start_ = row_start;
            complete_bytes_ = row_start;
            return true;
        }
        const auto expected = static_cast<std::int32_t>(seed_runs.runs.size());
        // Runs must appear in the order 0, 1, 2 and so on; a gap or a repeat fails and names the
        // run that was expected.
        if (row->run != expected)
            return fail(row_line, "experiment " + std::to_string(seed_runs.seed) + " has run " +
                                      std::to_string(row->run) + " where run " +
                                      std::to_string(expected) + " belongs");
        seed_runs.runs.push_back(*row);
    }
}

}  // namespace gep
