/*
 * Builds gep-study's main App with the StudyCommand and every subcommand on it, parses through
 * parse_or_exit, then runs the one command that was parsed. The lambda given to parse_or_exit
 * holds the checks that depend on which command was chosen: option placement for sweep and
 * dynamics-plot, file readers' refusals for summarize and solutions, and --seeds for the plain
 * study. With no subcommand parsed, the study itself runs.
 */
#include "study_cli/study_command_line.hpp"

#include <iostream>

#include "cli/arguments.hpp"
#include "study_cli/dynamics_plot_command.hpp"
#include "study_cli/solutions_command.hpp"
#include "study_cli/study_command.hpp"
#include "study_cli/summarize_command.hpp"
#include "study_cli/sweep_command.hpp"
#include "system/standard_streams.hpp"

namespace gep {

namespace {

const char* const STUDY_FOOTER =
    R"(Each experiment is exactly the one `gep --seed S` runs when answered y (with the same
--experiment and --set, when given). With --out the
rows go to a CSV, one whole experiment at a time in seed order; started again with the same
--out, the study keeps the complete experiments already there and runs the rest (a new --seeds
must hold them all and add only larger seeds).

Subcommands:
  summarize FILE.csv...   the summary of CSV files written by separate studies
                          (options --summary and --plot as above; --expect
                          FIRST:COUNT refuses files without exactly those seeds)
  solutions FILE.csv...   every distinct perfect chromosome, most frequent first, as a
                          formula, and whether it is the target (the experiment's
                          `target`, or the classic polynomial) itself;
                          --trees DIR draws each one's expression tree into DIR;
                          --top N lists the N most frequent; --format json
  sweep --vary KEY=V1,V2,... [--vary ...] --seeds F:C --out DIR
                          a study per point of one or two varied settings (values in
                          TOML syntax, or KEY=FIRST:LAST:STEP), into DIR/KEY=VALUE.csv;
                          a table, --summary JSON, --csv and --plot of the success rate
                          and effort against the setting; `sweep --help` for the rest
  sweep summarize DIR...  the same summary from a sweep's point files
  dynamics-plot FILE.csv --plot FILE.svg
                          the mean best and average fitness by generation of a
                          --dynamics file, with the quartiles over runs

Exit status:
  0    done
  2    output lost
  64   bad usage (also a --set that is not KEY=VALUE or names an unknown setting)
  65   bad input data (a CSV that is not a study's, a refused experiment file or setting,
       an experiment too large for the memory)
  69   gnuplot or dot is missing (the CSV and summary are still written)
  75   the --out file is in use by another study
  130  interrupted; the same command resumes

Example:
  gep-study --seeds 1:20 --out s.csv --summary s.json
)";

}  // namespace

int study_main(int argc, const char* const* argv) {
    // When standard output cannot be reserved, cout is marked bad, so every later write to it
    // fails and is seen as a failed stream.
    const bool output_open = reserve_standard_streams();
    if (!output_open) std::cout.setstate(std::ios::badbit);

    CLI::App app{"Runs many experiments in parallel and reports the statistics of their runs.",
                 "gep-study"};
    app.footer(STUDY_FOOTER);
    // Built first: each subcommand takes it and binds shared fields, such as tool_timeout,
    // json_path and plot_path, to it.
    StudyCommand study(app);
    const SummarizeCommand summarize(app, study);
    const SolutionsCommand solutions(app, study);
    // Not const, unlike the others: its run fills its own request.
    SweepCommandLine sweep(app, study);
    const DynamicsPlotCommand dynamics_plot(app, study);

    const auto status = parse_or_exit(app, argc, argv, std::cout, std::cerr, [&] {
        // Both declare options with the study's names, so those given before the subcommand's name
        // would fall to the study; they are refused.
        if (sweep.parsed() || dynamics_plot.parsed()) study.refuse_before_subcommand();
        if (sweep.parsed()) return sweep.check();
        // dynamics-plot needs no further check here, and the study's --seeds rule must not apply
        // to it.
        if (dynamics_plot.parsed()) return;
        // The file readers take seeds and experiment from their files, so the options that would
        // set them are refused.
        if (summarize.parsed() || solutions.parsed()) return study.refuse_beside_file_reader();
        // Only the plain study reaches this, and only it requires --seeds.
        study.check();
    });
    // A status from parsing, such as for --help or a usage error, ends the program without running
    // a command.
    if (status) return *status;
    // The first parsed subcommand in this order runs; with none, the study over --seeds.
    if (dynamics_plot.parsed()) return dynamics_plot.run();
    if (sweep.parsed()) return sweep.run();
    if (solutions.parsed()) return solutions.run();
    if (summarize.parsed()) return summarize.run();
    return study.run();
}

}  // namespace gep
