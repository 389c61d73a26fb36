/*
 * Reads a comma-separated cases file into ExperimentCase values. It loads the whole file, drops a
 * leading byte-order mark, then splits each line on commas. The first line is the header: it
 * builds `columns`, which maps each file position to a variable index, or to -1 for the target.
 * Every later line must hold exactly that many parseable, finite numbers, and they are placed
 * through that map. At the first failure it returns one message naming the file and line;
 * otherwise it returns nothing, with `to` filled.
 */
#include "experiment/cases_file.hpp"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "system/decimal.hpp"
#include "system/input_file.hpp"
#include "system/shown_text.hpp"

namespace gep {

std::optional<std::string> read_cases_file(const std::filesystem::path& path,
                                           const std::string& where, const std::string& variables,
                                           std::vector<ExperimentCase>& to) {
    std::string content;
    if (const std::string why = read_input_file(path.string(), content); !why.empty())
        return where + ": the cases file " + path.string() + " " + why;
    // A byte-order mark, as some spreadsheets write one, is no part of the header.
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    std::istringstream in(content);
    // Messages about lines name the path and the line number; a file that cannot be read is
    // reported against `where` instead.
    const auto fail = [&path](std::int64_t line, const std::string& why) {
        return path.string() + " line " + std::to_string(line) + ": " + why;
    };
    // Used only in messages: for variables "xy" it reads "x,y,target".
    std::string expected;
    for (const char v : variables)
        expected += std::string(1, v) + ",";
    expected += "target";
    // Per column of the file: the variable it holds, or -1 for the target.
    std::vector<std::int32_t> columns;
    // Empty fields are kept, so "1,,2" gives three fields with an empty middle one. A line with no
    // comma gives one field, the whole line, because substr clamps the npos-based count to the
    // end.
    const auto split = [](const std::string& line) {
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(std::string_view(line).substr(start, comma - start));
            if (comma == std::string::npos) return fields;
            start = comma + 1;
        }
    };
    std::string line;
    std::int64_t number = 0;
    // On a refusal, `to` keeps the cases of the lines read before the failing one.
    to.clear();
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            return fail(number, "Windows line ends; save the file with newlines alone");
        if (number == 1) {
            const std::string header =
                "the header must name the columns " + expected + " (in any order)";
            // One slot per variable, plus a last slot for the target at index variables.size(), so
            // a repeated name is caught.
            std::vector<char> named(variables.size() + 1, 0);
            for (const std::string_view field : split(line)) {
                const std::size_t v = field == "target"   ? variables.size()
                                      : field.size() == 1 ? variables.find(field[0])
                                                          : std::string::npos;
                if (v == std::string::npos)
                    return fail(number, header + "; '" + shown_text(field) + "' is none of them");
                if (named[v] != 0)
                    return fail(number, header + "; '" + shown_text(field) + "' comes twice");
                named[v] = 1;
                columns.push_back(v == variables.size() ? -1 : static_cast<std::int32_t>(v));
            }
            // Unknown and repeated names have already returned, so a count short of every slot
            // means a name is absent.
            if (columns.size() != named.size()) return fail(number, header + "; one is missing");
            continue;
        }
        const std::vector<std::string_view> fields = split(line);
        ExperimentCase c;
        // The first variable goes to `a`; `others` holds the second and later variables in the
        // order of `variables`.
        c.others.resize(variables.size() - 1);
        // A wrong field count starts `numbers` false, so the loop is skipped and the line is
        // refused below. A blank line is one empty field, so it is refused too, because the header
        // always has at least two columns.
        bool numbers = fields.size() == columns.size();
        for (std::size_t k = 0; k < fields.size() && numbers; ++k) {
            const std::optional<double> parsed = parse_double(fields[k]);
            numbers = parsed.has_value();
            // A field that fails to parse ends the loop at the next check; 0.0 only gives the
            // assignment below a value.
            const double value = parsed.value_or(0.0);
            if (numbers && !std::isfinite(value))
                // Appended, not added: g++ 12 warns wrongly about "'" + std::string(...).
                return fail(number, std::string(1, '\'').append(shown_text(fields[k])) +
                                        "' is not a finite number");
            // -1 is the target, 0 is `a`, and variable k > 0 goes to others[k - 1].
            if (columns[k] < 0) {
                c.target = value;
            } else if (columns[k] == 0) {
                c.a = value;
            } else {
                c.others[static_cast<std::size_t>(columns[k]) - 1] = value;
            }
        }
        if (!numbers)
            return fail(number, "not " + std::to_string(columns.size()) +
                                    " numbers as the header names them");
        to.push_back(std::move(c));
    }
    // Only a file with no line at all lands here. A header with no case lines is accepted, with
    // `to` left empty.
    if (number == 0) return fail(1, "empty; the header must name the columns " + expected);
    return std::nullopt;
}

}  // namespace gep
