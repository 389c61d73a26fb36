#include "study/study_csv.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

#include "system/decimal.hpp"

namespace gep {

std::string format_experiment_rows(std::uint32_t seed, const ExperimentResults& results) {
    std::ostringstream rows;
    for (std::int32_t run = 0; run < RUN_COUNT; ++run) {
        const RunResult& result = results[run];
        rows << seed << ',' << run << ',';
        if (result.solved_at) rows << *result.solved_at;
        rows << ',' << result.best_fitness << ',';
        rows.write(result.best_chromosome.data(), CHROMOSOME_LENGTH);
        rows << '\n';
    }
    return std::move(rows).str();
}

namespace {

std::optional<std::int32_t> parse_index(std::string_view text) {
    const std::optional<std::uint32_t> value = parse_decimal_u32(text);
    if (!value || *value >= static_cast<std::uint32_t>(GENERATION_COUNT)) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<double> parse_number(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

RowParse parse_study_row(std::string_view line) {
    static_assert(RUN_COUNT == GENERATION_COUNT, "runs and generations share one index check");
    std::array<std::string_view, 5> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        if (count == fields.size()) return {std::nullopt, "more than 5 columns"};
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
    const std::optional<std::int32_t> run = parse_index(fields[1]);
    if (!run) return {std::nullopt, "run '" + std::string(fields[1]) + "' is not 0 to 99"};
    row.run = *run;
    if (!fields[2].empty()) {
        row.solved_at = parse_index(fields[2]);
        if (!row.solved_at)
            return {std::nullopt,
                    "solved_at '" + std::string(fields[2]) + "' is not empty or 0 to 99"};
    }
    const std::optional<double> fitness = parse_number(fields[3]);
    if (!fitness)
        return {std::nullopt, "best_fitness '" + std::string(fields[3]) + "' is not a number"};
    row.best_fitness = *fitness;
    const std::string_view chromosome = fields[4];
    if (chromosome.size() != static_cast<std::size_t>(CHROMOSOME_LENGTH) ||
        chromosome.find_first_not_of("*+-/a") != std::string_view::npos)
        return {std::nullopt, "best_chromosome is not 90 symbols of *+-/a"};
    std::copy(chromosome.begin(), chromosome.end(), row.best_chromosome.begin());
    return {row, {}};
}

std::array<std::int32_t, RUN_COUNT> solved_generations(const ExperimentRows& experiment) {
    std::array<std::int32_t, RUN_COUNT> solved{};
    for (std::int32_t run = 0; run < RUN_COUNT; ++run)
        solved[run] = experiment.runs[run].solved_at.value_or(-1);
    return solved;
}

std::array<std::int32_t, RUN_COUNT> solved_generations(const ExperimentResults& results) {
    std::array<std::int32_t, RUN_COUNT> solved{};
    for (std::int32_t run = 0; run < RUN_COUNT; ++run)
        solved[run] = results[run].solved_at.value_or(-1);
    return solved;
}

bool StudyCsvReader::fail(std::int64_t line, std::string message) {
    error_line_ = line;
    error_ = std::move(message);
    return false;
}

// A line without its end; false at the end of the data. A last line without a newline is torn
// when the end may be torn, and taken as it stands otherwise.
bool StudyCsvReader::read_line(std::string& line) {
    if (!std::getline(in_, line)) return false;
    ++line_number_;
    const bool whole = !in_.eof();
    if (!whole && tolerate_torn_end_) return false;
    bytes_read_ += static_cast<std::int64_t>(line.size()) + (whole ? 1 : 0);
    return true;
}

bool StudyCsvReader::next(ExperimentRows& experiment) {
    if (!error_.empty()) return false;
    std::string line;
    if (!header_read_) {
        header_read_ = true;
        if (!read_line(line) || line + '\n' != STUDY_CSV_HEADER)
            return fail(
                1, "not a study CSV: the first line is not '" +
                       std::string(STUDY_CSV_HEADER.substr(0, STUDY_CSV_HEADER.size() - 1)) + "'");
        complete_bytes_ = bytes_read_;
    }
    experiment.runs.clear();
    std::int64_t first_line = 0;
    for (;;) {
        std::optional<StudyRow> row;
        std::int64_t row_line = 0;
        std::int64_t row_start = 0;
        if (pending_) {
            row = pending_;
            pending_.reset();
            row_line = pending_line_;
            row_start = pending_start_;
        } else {
            const std::int64_t start = bytes_read_;
            if (read_line(line)) {
                RowParse parsed = parse_study_row(line);
                if (!parsed.row) return fail(line_number_, parsed.error);
                row = parsed.row;
                row_line = line_number_;
                row_start = start;
            }
        }
        if (!row) {
            // The end of the data.
            if (experiment.runs.empty()) return false;
            if (experiment.runs.size() == static_cast<std::size_t>(RUN_COUNT)) {
                complete_bytes_ = bytes_read_;
                return true;
            }
            if (tolerate_torn_end_) return false;
            return fail(first_line,
                        "experiment " + std::to_string(experiment.seed) + " ends after run " +
                            std::to_string(experiment.runs.back().run) + "; it needs runs 0 to 99");
        }
        if (experiment.runs.empty()) {
            experiment.seed = row->seed;
            experiment.line = row_line;
            first_line = row_line;
        } else if (row->seed != experiment.seed ||
                   experiment.runs.size() == static_cast<std::size_t>(RUN_COUNT)) {
            if (experiment.runs.size() != static_cast<std::size_t>(RUN_COUNT))
                return fail(row_line, "experiment " + std::to_string(experiment.seed) +
                                          " ends after run " +
                                          std::to_string(experiment.runs.back().run) +
                                          "; it needs runs 0 to 99");
            pending_ = row;
            pending_line_ = row_line;
            pending_start_ = row_start;
            complete_bytes_ = row_start;
            return true;
        }
        const auto expected = static_cast<std::int32_t>(experiment.runs.size());
        if (row->run != expected)
            return fail(row_line, "experiment " + std::to_string(experiment.seed) + " has run " +
                                      std::to_string(row->run) + " where run " +
                                      std::to_string(expected) + " belongs");
        experiment.runs.push_back(*row);
    }
}

}  // namespace gep
