/*
 * Parses a command line with CLI11 and turns help, version and parse errors into the exit status
 * to end with. It returns std::nullopt when the program should go on.
 */
#include "cli/arguments.hpp"

#include <string>

#include "system/exit_status.hpp"

#ifndef GEP_VERSION
#define GEP_VERSION "unknown"
#endif

namespace gep {

std::optional<int> parse_or_exit(CLI::App& app, int argc, const char* const* argv,
                                 std::ostream& out, std::ostream& err,
                                 const std::function<void()>& check) {
    const std::string program = app.get_name();
    app.set_version_flag("--version", program + " " GEP_VERSION);
    try {
        app.parse(argc, argv);
        // The check runs inside the try, so a ParseError it throws gets the same usage line and
        // EXIT_USAGE as a parse error. The help and version catches come first because CLI11
        // derives both from ParseError.
        check();
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return EXIT_COMPLETED;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return EXIT_COMPLETED;
    } catch (const CLI::ParseError& error) {
        err << program << ": " << error.what() << " (see " << program << " --help)" << std::endl;
        return EXIT_USAGE;
    }
    return std::nullopt;
}

}  // namespace gep
