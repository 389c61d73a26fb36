/*
 * Registers the `summarize` subcommand and runs it: the counts of study CSV files written apart
 * are merged into one summary and written through report_summary. run checks the outputs against
 * the input files, reads the files and, with --expect, their seed range, and only then installs
 * the stop handlers for the recovery count and the drawing.
 */
#include "study_cli/summarize_command.hpp"

#include <iostream>
#include <optional>

#include "analysis/summary_output.hpp"
#include "solutions/solutions.hpp"
#include "study/study_files.hpp"
#include "study_cli/common_options.hpp"
#include "study_cli/option_checks.hpp"
#include "system/exit_status.hpp"
#include "system/output_file.hpp"

namespace gep {

SummarizeCommand::SummarizeCommand(CLI::App& app, StudyCommand& study_options)
    : study(study_options),
      command(app.add_subcommand("summarize", "the summary of study CSV files")) {
    command->add_option("files", files, "study CSV files")->required()->type_name("FILE.csv");
    // Bound to the study's own fields, so --summary or --plot before or after "summarize" fill one
    // path; run looks at both Options' counts.
    json_option = command->add_option("--summary", study.json_path, "the summary as JSON")
                      ->type_name("FILE.json");
    plot_option = command->add_option("--plot", study.plot_path, "P(i) and I(i) as an SVG")
                      ->type_name("FILE.svg");
    add_tool_timeout(*command, study.tool_timeout);
    expect_option =
        command->add_option("--expect", expect_text, "refuse unless the files hold these seeds")
            ->type_name("FIRST:COUNT")
            ->check(CLI::Validator(validate_range, "", "range"));
}

int SummarizeCommand::run() const {
    SummaryOutputs outputs;
    // Either placement of --summary counts.
    if (json_option->count() > 0 || study.json_option->count() > 0)
        outputs.json_path = study.json_path;
    if (plot_option->count() > 0 || study.plot_option->count() > 0)
        outputs.plot_path = study.plot_path;
    // Outputs are checked against the operands before any file is read.
    if (const int refused =
            check_outputs(PROGRAM, operands_named(files), summary_outputs(outputs), std::cerr))
        return refused;
    std::optional<SeedRange> expect;
    // validate_range accepted this text during parsing, so a range is set.
    if (expect_option->count() > 0) expect = parse_seed_range(expect_text);
    SummarizedFiles read;
    // Files that are not a study's, or lack exactly the expected seeds, give status 65 with
    // nothing written.
    if (!read_files_to_summarize(files, expect, read, std::cerr)) return EXIT_BAD_DATA;
    StudySummary summary = summarize_counts(read.counts, read.experiment.population);
    // The seeds come from the files, not from any --seeds.
    summary.seeds = read.seeds;
    // Reading is left to the default action of a signal; from here on the verdicts and a
    // drawing tool watch the flag.
    outputs.plot_limits = tool_limits(study.tool_timeout, PLOT_TIME_LIMIT);
    install_stop_handlers();
    // Recovery is counted only when the experiment has a target; an interrupt meanwhile writes
    // nothing and returns 130, any other failure 65.
    if (read.experiment.target &&
        !count_recovered_runs(files, summary.recovered_runs, std::cerr, &stop_requested)) {
        if (!stop_requested.load()) return EXIT_BAD_DATA;
        std::cerr << PROGRAM << ": interrupted; nothing was summarized." << std::endl;
        return EXIT_INTERRUPTED;
    }
    return report_summary(summary, read.experiment, outputs, std::cout, std::cerr);
}

}  // namespace gep
