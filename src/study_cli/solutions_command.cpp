/*
 * Declares the `solutions` subcommand's operands and options on CLI11 and, when it is run, turns
 * them into a SolutionsRequest for list_solutions. The constructor only records what is given; run
 * reads each option's count to tell a given value from a default, refuses a --trees folder that
 * clashes with an input before any work, and installs the stop handlers just before the listing
 * starts.
 */
#include "study_cli/solutions_command.hpp"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <span>

#include "solutions/solutions.hpp"
#include "study_cli/common_options.hpp"
#include "study_cli/option_checks.hpp"
#include "system/exit_status.hpp"
#include "system/output_file.hpp"

namespace gep {

namespace {

// The trees are drawn over DIR/solution-N.svg, so neither DIR nor such a file, or a link to one,
// may be an input. Which N will be drawn is known only after the work, so every one is checked.
int check_trees(std::span<const std::string> files, const std::string& dir, std::ostream& err) {
    // The folder itself is compared first, then every existing entry whose name is a tree drawing.
    std::vector<NamedOutput> drawings{{"--trees", dir}};
    std::error_code error;
    // A folder that does not exist yet or cannot be read sets error and yields no entries, so only
    // the folder itself is compared; the error is not reported.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (is_tree_file_name(entry.path().filename().string()))
            drawings.push_back({"--trees", entry.path().string()});
    }
    for (const NamedOutput& drawing : drawings) {
        for (const std::string& file : files) {
            // The first clash ends the check with EXIT_USAGE, before list_solutions runs.
            if (!same_file(drawing.path, file)) continue;
            err << PROGRAM << ": --trees " << drawing.path << " names the same file as the input "
                << file << "; nothing was run." << std::endl;
            return EXIT_USAGE;
        }
    }
    return EXIT_COMPLETED;
}

std::string validate_top(std::string& text) {
    std::size_t count = 0;
    // from_chars into an unsigned type takes no sign, so "-3" fails; overflow gives an error code,
    // and trailing text leaves end short: "20" passes, "20x" and "" fail, and "0" parses but fails
    // count >= 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error == std::errc() && end == text.data() + text.size() && count >= 1) return {};
    return "'" + text + "' is not a whole number from 1";
}

}  // namespace

SolutionsCommand::SolutionsCommand(CLI::App& app, StudyCommand& study_options)
    : study(study_options),
      command(app.add_subcommand("solutions", "the perfect chromosomes of study CSV files")) {
    command->add_option("files", files, "study CSV files")->required()->type_name("FILE.csv");
    trees_option =
        command
            ->add_option("--trees", trees_dir,
                         "draw each listed solution's tree as DIR/solution-N.svg (DIR new, "
                         "empty, or holding only earlier drawings, which go)")
            ->type_name("DIR")
            ->check(CLI::Validator(
                [](std::string& dir) { return dir.empty() ? "a folder name is needed" : ""; }, "",
                "folder"));
    // The Option is kept so run can tell an explicit --top from the default 0.
    top_option = command
                     ->add_option("--top", top,
                                  "list only the N most frequent solutions (default: all; 20 "
                                  "with --trees)")
                     ->type_name("N")
                     ->check(CLI::Validator(validate_top, "", "count"));
    command->add_option("--format", format, "text, or json for programs to read")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json"}));
    // The program-level --tool-timeout binds the same field, so the value given before or after
    // "solutions" lands in one place.
    add_tool_timeout(*command, study.tool_timeout);
}

int SolutionsCommand::run() const {
    SolutionsRequest request;
    if (trees_option->count() > 0) {
        // Refused before the request is filled or any file is read.
        if (const int refused = check_trees(files, trees_dir, std::cerr)) return refused;
        request.trees_dir = trees_dir;
    }
    // Only an explicit --top overrides the request's own default.
    if (top_option->count() > 0) request.top = top;
    request.json = format == "json";
    request.progress = progress_shown(study.quiet);
    request.tree_limits = tool_limits(study.tool_timeout, TREE_TIME_LIMIT);
    // Installed only after every refusal, right before the listing.
    install_stop_handlers();
    return list_solutions(files, request, std::cout, std::cerr);
}

}  // namespace gep
