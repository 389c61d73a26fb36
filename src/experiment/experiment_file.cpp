/*
 * Builds an Experiment from TOML. load_experiment reads an optional file, checks that it is UTF-8
 * and parses it, then parses each --set text as a document of one key. It gathers every key into
 * one map of Found values that keep where each came from, while parse_experiment_text does the
 * same for a single text and reads no files. apply_settings then writes each value into its
 * Experiment member through the read_value overload picked by that member's type, reading any
 * cases file last. refusal() has the final word. The parsed tables must stay alive while the map's
 * node views are read.
 */
#include "experiment/experiment_file.hpp"

#include <iconv.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <variant>

#include "experiment/cases_file.hpp"
#include "experiment/settings.hpp"
#include "system/decimal.hpp"
#include "system/input_file.hpp"

namespace gep {

namespace {

// A setting as found: its value and where it was given, for messages.
struct Found {
    // A view into a toml::table owned by the caller; it can be read only while that table lives.
    toml::node_view<const toml::node> value;
    std::string where;               // "FILE line N" or "--set TEXT"
    // The experiment file's folder, the current folder for a --set, and an empty path in
    // parse_experiment_text; a relative cases_file name is joined onto it.
    std::filesystem::path base_dir;  // for a relative cases_file
};

// What a reader hands back when it refuses; refuse() in load_experiment copies both parts into
// LoadedExperiment's fault and error.
struct Failure {
    ExperimentFault fault;
    std::string message;
};

// toml++ source positions count lines from 1.
std::string where_in_file(const std::string& file, const toml::node& node) {
    return file + " line " + std::to_string(node.source().begin.line);
}

// Copies the parser's description out of the exception, so the text survives the catch block.
std::string text_of(std::string_view description) {
    return std::string(description);
}

// The line of the first bytes that are not UTF-8, counted from 1; nothing for UTF-8 text.
std::optional<std::int64_t> first_line_not_utf8(const std::string& text) {
    // Converting UTF-8 to UTF-8 makes iconv stop at the first invalid or incomplete sequence, with
    // `in` left pointing there. If the converter cannot be opened, the text counts as UTF-8.
    const iconv_t check = ::iconv_open("UTF-8", "UTF-8");
    if (reinterpret_cast<std::intptr_t>(check) == -1) return std::nullopt;
    // iconv takes a non-const char**, so it works on a copy of the text.
    std::string input = text;
    char* in = input.data();
    std::size_t in_left = input.size();
    // The output is thrown away. One 64 KiB buffer is reused, and E2BIG, which means the buffer
    // filled, only sends the loop round again from the buffer's start.
    std::string output(64 * 1024, '\0');
    bool valid = true;
    while (in_left > 0) {
        char* out = output.data();
        std::size_t out_left = output.size();
        if (::iconv(check, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) &&
            errno != E2BIG) {
            valid = false;
            break;
        }
    }
    ::iconv_close(check);
    if (valid) return std::nullopt;
    const auto offset = in - input.data();
    return 1 + std::count(input.data(), input.data() + offset, '\n');
}

// The TOML reader's account of a fault, but a key given twice by its own text: the reader's
// garbles a quoted one.
std::string parse_fault(const std::string& content, std::int64_t line, std::string description) {
    // Only the redefinition message is rewritten; any other description passes through as the
    // reader gave it.
    if (description.find("cannot redefine existing") == std::string::npos) return description;
    std::size_t start = 0;
    for (std::int64_t l = 1; l < line && start != std::string::npos; ++l) {
        start = content.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return description;
    // The key is everything before the first '=' on that line, trimmed of spaces and tabs. So a
    // line `"a b" = 2` gives "a b" with its quotes kept.
    const std::string text = content.substr(start, content.find('\n', start) - start);
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return description;
    std::string key = text.substr(0, equals);
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t") + 1);
    // A dotted key may clash with a table rather than repeat itself: the reader's words then.
    char quote = 0;
    for (const char c : key) {
        if (quote == 0 && c == '.') return description;
        if (c == '"' || c == '\'') quote = quote == 0 ? c : quote == c ? 0 : quote;
    }
    return "the key " + key + " is given a second time";
}

// Every value below is checked for its type; a number that does not fit is refused, never cut.
std::optional<Failure> read_int(const Found& found, std::string_view key, std::int32_t& to) {
    // A floating value such as 5.0 is not an integer node, so it is refused here even though it is
    // whole.
    const auto* value = found.value.as_integer();
    if (value == nullptr)
        return Failure{ExperimentFault::BadData,
                       found.where + ": " + std::string(key) + " must be a whole number"};
    const std::int64_t v = value->get();
    if (v < INT32_MIN || v > INT32_MAX)
        return Failure{ExperimentFault::BadData,
                       found.where + ": " + std::string(key) + " is out of range"};
    to = static_cast<std::int32_t>(v);
    return std::nullopt;
}

// Accepts either kind of TOML number, so a double field takes 2 as well as 2.0; integers are
// converted to double.
std::optional<double> number_of(const toml::node& node) {
    if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
    if (const auto* f = node.as_floating_point()) return f->get();
    return std::nullopt;
}

std::optional<Failure> read_lengths(const Found& found, std::string_view key,
                                    std::vector<std::int32_t>& to) {
    const auto* array = found.value.as_array();
    const auto bad = Failure{ExperimentFault::BadData,
                             found.where + ": " + std::string(key) +
                                 " must be a list of whole numbers, such as [1, 2, 3]"};
    if (array == nullptr) return bad;
    // Clearing first makes the list replace the field's earlier value rather than extend it: [2,
    // 3] leaves exactly two lengths.
    to.clear();
    for (const toml::node& item : *array) {
        const auto* value = item.as_integer();
        if (value == nullptr) return bad;
        const std::int64_t v = value->get();
        // The message names the item that does not fit, not only the key.
        if (v < INT32_MIN || v > INT32_MAX)
            return Failure{ExperimentFault::BadData, found.where + ": " + std::string(key) +
                                                         " holds " + std::to_string(v) +
                                                         ", out of range"};
        to.push_back(static_cast<std::int32_t>(v));
    }
    return std::nullopt;
}

std::optional<Failure> read_number(const Found& found, std::string_view key, double& to) {
    const auto value = number_of(*found.value.node());
    if (!value)
        return Failure{ExperimentFault::BadData,
                       found.where + ": " + std::string(key) + " must be a number"};
    to = *value;
    return std::nullopt;
}

std::optional<Failure> read_names(const Found& found, std::string_view key,
                                  std::vector<std::string>& to) {
    const auto* array = found.value.as_array();
    const auto bad =
        Failure{ExperimentFault::BadData, found.where + ": " + std::string(key) +
                                              " must be a list of names in double quotes"};
    if (array == nullptr) return bad;
    to.clear();
    for (const toml::node& item : *array) {
        const auto* name = item.as_string();
        // Any item that is not a string, such as a bare number, refuses the whole list.
        if (name == nullptr) return bad;
        to.push_back(name->get());
    }
    return std::nullopt;
}

std::optional<Failure> read_cases(const Found& found, std::string_view key,
                                  std::vector<ExperimentCase>& to) {
    const auto* array = found.value.as_array();
    const auto bad = Failure{ExperimentFault::BadData,
                             found.where + ": " + std::string(key) +
                                 " must be a list of [a, target] pairs of numbers (with "
                                 "several variables, their values then the target)"};
    if (array == nullptr) return bad;
    to.clear();
    // How many values a case needs is checked once the variables are known.
    for (const toml::node& item : *array) {
        const auto* list = item.as_array();
        // A case needs at least one variable value and a target, so a list of fewer than two
        // numbers is refused.
        if (list == nullptr || list->size() < 2) return bad;
        ExperimentCase c;
        // The first number is a, the last is the target, and any in between go to others. [1, 2,
        // 3] gives a 1, others {2} and target 3, while [0.5, 4] gives a 0.5, no others and target
        // 4.
        for (std::size_t k = 0; k < list->size(); ++k) {
            const auto number = number_of(*list->get(k));
            if (!number) return bad;
            if (k == 0) {
                c.a = *number;
            } else if (k + 1 == list->size()) {
                c.target = *number;
            } else {
                c.others.push_back(*number);
            }
        }
        to.push_back(std::move(c));
    }
    return std::nullopt;
}

// "S=VALUE" each: a one-character symbol and a number; what the symbol may be is a refusal rule.
std::optional<Failure> read_constants(const Found& found, std::vector<ExperimentConstant>& to) {
    const auto* array = found.value.as_array();
    const auto bad = [&found](const std::string& why) {
        return Failure{ExperimentFault::BadData, found.where + ": constants " + why};
    };
    if (array == nullptr) return bad("must be a list of \"S=VALUE\" strings, such as [\"1=1\"]");
    to.clear();
    for (const toml::node& item : *array) {
        const auto* text = item.as_string();
        if (text == nullptr) return bad("must be a list of \"S=VALUE\" strings, such as [\"1=1\"]");
        const std::string& entry = text->get();
        // Not finite is told by the refusal rule of constants, which names the symbol.
        const std::optional<double> value = entry.size() < 3 || entry[1] != '='
                                                ? std::nullopt
                                                : parse_double(std::string_view(entry).substr(2));
        if (!value)
            return bad("holds \"" + entry + "\", not one character, '=' and a finite number");
        to.push_back(ExperimentConstant{entry[0], *value});
    }
    return std::nullopt;
}

// One key's value by the kind its field takes.
std::optional<Failure> read_value(const Found& found, std::string_view key, std::int32_t& to) {
    // These overloads are chosen at compile time by the member's type inside apply_settings'
    // std::visit, so each member-pointer type the setting variant can hold needs one here.
    return read_int(found, key, to);
}
std::optional<Failure> read_value(const Found& found, std::string_view key, double& to) {
    return read_number(found, key, to);
}
std::optional<Failure> read_value(const Found& found, std::string_view key, bool& to) {
    const auto* value = found.value.as_boolean();
    if (value == nullptr)
        return Failure{ExperimentFault::BadData,
                       found.where + ": " + std::string(key) + " must be true or false"};
    to = value->get();
    return std::nullopt;
}
std::optional<Failure> read_value(const Found& found, std::string_view key, std::string& to) {
    const auto* text = found.value.as_string();
    if (text == nullptr)
        return Failure{ExperimentFault::BadData, found.where + ": " + std::string(key) +
                                                     " must be a string in double quotes"};
    to = text->get();
    return std::nullopt;
}
std::optional<Failure> read_value(const Found& found, std::string_view key,
                                  std::optional<std::string>& to) {
    // A string sets the optional; a value of the wrong type returns before the assignment and
    // leaves it as it was.
    std::string text;
    if (auto failed = read_value(found, key, text)) return failed;
    to = std::move(text);
    return std::nullopt;
}
std::optional<Failure> read_value(const Found& found, std::string_view key,
                                  std::vector<std::int32_t>& to) {
    return read_lengths(found, key, to);
}
std::optional<Failure> read_value(const Found& found, std::string_view key,
                                  std::vector<std::string>& to) {
    return read_names(found, key, to);
}
std::optional<Failure> read_value(const Found& found, std::string_view key,
                                  std::vector<ExperimentCase>& to) {
    return read_cases(found, key, to);
}
std::optional<Failure> read_value(const Found& found, std::string_view /*key*/,
                                  std::vector<ExperimentConstant>& to) {
    return read_constants(found, to);
}

// `loaded`, when given, learns the files the cases were read from.
std::optional<Failure> apply_settings(const std::map<std::string, Found>& settings, Experiment& e,
                                      LoadedExperiment* loaded = nullptr) {
    // A cases file is read once the variables are known, as its header names them.
    std::vector<std::pair<const Setting*, const Found*>> files;
    // std::map iterates keys alphabetically, so cases_file comes before variables. Reading the
    // file inside this loop would use the variables in force before this load, which is why file
    // settings are only checked to be strings here and set aside.
    for (const auto& entry : settings) {
        // Named, not bound: clang before 16 cannot capture a binding in the lambda below.
        const std::string& key = entry.first;
        const Found& found = entry.second;
        // Both callers put only keys that passed is_setting or find_setting into the map, so the
        // lookup finds an entry.
        const Setting& setting = *find_setting(key);
        if (setting.names_file) {
            std::string name;
            if (auto failed = read_value(found, key, name)) return failed;
            files.emplace_back(&setting, &found);
            continue;
        }
        auto failed =
            std::visit([&](auto field) { return read_value(found, key, e.*field); }, setting.field);
        if (failed) return failed;
    }
    // Without variables the header can name none; that refusal names the variables.
    if (e.variables.empty()) return std::nullopt;
    for (const auto& [setting, found] : files) {
        // The value was checked to be a string above. A name "data.csv" given in a file in folder
        // "exp" gives "exp/data.csv"; an absolute name replaces the base, by std::filesystem's
        // operator/.
        const std::filesystem::path path = found->base_dir / *found->value.value<std::string>();
        // Both file settings point at a vector of ExperimentCase, so std::get finds that
        // alternative; it would throw for any other.
        const auto field = std::get<std::vector<ExperimentCase> Experiment::*>(setting->field);
        // The path is recorded before the read, so LoadedExperiment names the file even when
        // reading it fails.
        if (loaded != nullptr)
            (field == &Experiment::cases ? loaded->cases_file : loaded->test_cases_file) =
                path.string();
        // read_cases_file returns a reason only on failure; otherwise it fills cases or
        // test_cases.
        if (auto why = read_cases_file(path, found->where, e.variables, e.*field))
            return Failure{ExperimentFault::BadData, std::move(*why)};
    }
    return std::nullopt;
}

// Two keys of one field given together (cases and cases_file), as "FIRST and SECOND".
std::optional<std::string> keys_of_one_field(const std::map<std::string, Found>& settings) {
    // Compares each pair of settings once. Any two with the same member pointer that are both
    // given are reported in SETTINGS order, such as "cases and cases_file".
    const std::span<const Setting> all = experiment_settings();
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            if (all[i].field == all[j].field && settings.contains(std::string(all[i].key)) &&
                settings.contains(std::string(all[j].key)))
                return std::string(all[i].key) + " and " + std::string(all[j].key);
        }
    }
    return std::nullopt;
}

// A --set as messages name it, on one line whatever the text holds.
std::string set_place(const std::string& text) {
    std::string place = "--set ";
    // A text "runs=1", a newline, then "2" is shown as --set runs=1\n2.
    for (const char c : text)
        place += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return place;
}

// Keeps the later of two keys of one field (cases and cases_file), as a later setting replaces
// an earlier one.
void put(std::map<std::string, Found>& settings, const std::string& key, Found found) {
    // Erases any other key of the same member first. So --set cases=[[1, 2]] after a file's
    // cases_file drops the cases_file, and no file is read.
    std::erase_if(settings, [&key](const auto& entry) {
        return entry.first != key && same_setting(entry.first, key);
    });
    settings.insert_or_assign(key, std::move(found));
}

}  // namespace

LoadedExperiment load_experiment(const std::optional<std::string>& file,
                                 std::span<const std::string> settings_given) {
    LoadedExperiment loaded;
    // Copies the failure into loaded and returns loaded as it stands, so each early return carries
    // the fault and its one-line error.
    const auto refuse = [&loaded](const Failure& failure) {
        loaded.fault = failure.fault;
        loaded.error = failure.message;
        return loaded;
    };
    // The parsed documents must outlive the views into them.
    std::vector<toml::table> documents;
    // Holds one table per --set plus one for the file. Reserving that many keeps push_back from
    // reallocating, so tables already viewed by Found entries stay where they are.
    documents.reserve(settings_given.size() + 1);
    std::map<std::string, Found> settings;
    if (file) {
        // A folder or a device reads as empty, which would pass for the classic experiment.
        std::string content;
        // A non-empty reason refuses the file, with its name in front.
        if (const std::string why = read_input_file(*file, content); !why.empty())
            return refuse({ExperimentFault::BadData, *file + ": " + why});
        // The TOML reader places a stray byte at the start of a line on the line before.
        if (const auto line = first_line_not_utf8(content))
            return refuse({ExperimentFault::BadData,
                           *file + " line " + std::to_string(*line) + ": not UTF-8 text"});
        try {
            // The file name is given as the parse's source path, for toml++'s positions.
            documents.push_back(toml::parse(content, *file));
        } catch (const toml::parse_error& error) {
            // The message is FILE line N followed by the reader's words, with a repeated key
            // rewritten by parse_fault.
            const auto line = static_cast<std::int64_t>(error.source().begin.line);
            return refuse({ExperimentFault::BadData,
                           *file + " line " + std::to_string(line) + ": " +
                               parse_fault(content, line, text_of(error.description()))});
        }
        const toml::table& table = documents.back();
        // Only top-level keys are settings. A [table] header gives a key like any other and,
        // naming no setting, is refused at its line.
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            if (!is_setting(name))
                return refuse({ExperimentFault::BadData,
                               where_in_file(*file, node) + ": unknown setting " + name});
            // base_dir is the file's parent folder: "exp/run.toml" gives "exp", and a bare
            // "run.toml" gives an empty path, so its cases_file is read relative to the current
            // folder.
            settings.insert_or_assign(
                name, Found{toml::node_view<const toml::node>(node), where_in_file(*file, node),
                            std::filesystem::path(*file).parent_path()});
        }
        // Two keys of one member in the same file are refused, while a later --set replaces a key
        // silently through put.
        if (const auto both = keys_of_one_field(settings))
            return refuse(
                {ExperimentFault::BadData, *file + ": " + *both + " both given; keep one of them"});
    }
    for (const std::string& text : settings_given) {
        const std::string place = set_place(text);
        // A --set that fails here is a Usage fault, unlike the file's BadData; faults found later
        // by apply_settings are BadData either way.
        const Failure malformed{ExperimentFault::Usage,
                                place + ": not KEY=VALUE with a value in TOML syntax"};
        try {
            // Each text is a TOML document of its own: "runs=5" parses to one key, runs, holding
            // 5.
            documents.push_back(toml::parse(text));
        } catch (const toml::parse_error&) {
            return refuse(malformed);
        }
        const toml::table& table = documents.back();
        // Exactly one top-level key is needed, so "runs=5\ngenes=3" or an empty text is malformed.
        // "a.b=1" is one key, a, holding a table, so it is refused as the unknown setting a.
        if (table.size() != 1) return refuse(malformed);
        const auto entry = *table.begin();
        const std::string name(entry.first.str());
        const toml::node& node = entry.second;
        if (!is_setting(name))
            return refuse({ExperimentFault::Usage,
                           std::string(place).append(": unknown setting ").append(name)});
        // put replaces the same key or a key of the same member, so after --set runs=5 then --set
        // runs=6 the 6 stands.
        put(settings, name,
            Found{toml::node_view<const toml::node>(node), place, std::filesystem::current_path()});
    }
    // Values are converted only now, after every source is gathered, so a type error is reported
    // at the last place that gave that key.
    if (const auto failed = apply_settings(settings, loaded.experiment, &loaded))
        return refuse(*failed);
    // refusal() judges the whole experiment; its reason gets the file name in front when there is
    // a file, but no line.
    if (const auto why = refusal(loaded.experiment))
        return refuse(
            {ExperimentFault::BadData, (file ? *file + ": " : std::string()).append(*why)});
    return loaded;
}

LoadedExperiment parse_experiment_text(const std::string& text, const std::string& where) {
    LoadedExperiment loaded;
    std::map<std::string, Found> settings;
    toml::table table;
    try {
        // A parse fault is reported as WHERE and the reader's words, with no line number.
        table = toml::parse(text);
    } catch (const toml::parse_error& error) {
        loaded.fault = ExperimentFault::BadData;
        loaded.error = where + ": " + text_of(error.description());
        return loaded;
    }
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        const Setting* setting = find_setting(name);
        // Keys that name a file are refused as unknown, so no file is read and base_dir stays
        // empty; cases and test_cases given inline fill those members.
        if (setting == nullptr || setting->names_file) {
            loaded.fault = ExperimentFault::BadData;
            loaded.error = std::string(where).append(": unknown setting ").append(name);
            return loaded;
        }
        settings.insert_or_assign(
            name, Found{toml::node_view<const toml::node>(node), where, std::filesystem::path()});
    }
    // No LoadedExperiment is passed, so cases_file and test_cases_file stay empty.
    std::optional<Failure> failed = apply_settings(settings, loaded.experiment);
    // refusal() runs only when every value was read.
    if (!failed) {
        if (const auto why = refusal(loaded.experiment))
            failed = Failure{ExperimentFault::BadData, where + ": " + *why};
    }
    if (failed) {
        loaded.fault = failed->fault;
        loaded.error = failed->message;
    }
    return loaded;
}

}  // namespace gep
