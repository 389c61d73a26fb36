// gep._core: the engine as Python sees it — the experiment's keys, a fit that runs seeds on
// worker threads without the interpreter's lock, and a chromosome's values and trees.
//
// Settings cross as the TOML lines of an experiment file, so that Python's values meet the same
// reading, rules and words as files and --set; the data crosses once, as the cases.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/experiment_runner.hpp"
#include "engine/memory_estimate.hpp"
#include "engine/run_result.hpp"
#include "evaluation/evaluation.hpp"
#include "evaluation/linear_scaling.hpp"
#include "evaluation/result_cache.hpp"
#include "experiment/experiment.hpp"
#include "experiment/experiment_file.hpp"
#include "experiment/settings.hpp"
#include "genome/plan.hpp"
#include "solutions/experiment_formula.hpp"
#include "solutions/expression_tree.hpp"
#include "system/memory.hpp"

namespace py = pybind11;

namespace gep {
namespace {

using Matrix = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Clock = std::chrono::steady_clock;

// Raised as ValueError: the message names what is refused and why.
class Refused : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// The kind of value a key takes, one name per type the table's fields have.
const char* kind_of(const SettingField& field) {
    static constexpr const char* KINDS[] = {"int",      "float",    "bool",  "str",      "str?",
                                            "int list", "str list", "cases", "constants"};
    static_assert(std::size(KINDS) == std::variant_size_v<SettingField>,
                  "a new type of setting needs its kind here and its Python value below");
    return KINDS[field.index()];
}

py::object python_value(std::int32_t value) {
    return py::int_(value);
}
py::object python_value(double value) {
    return py::float_(value);
}
py::object python_value(bool value) {
    return py::bool_(value);
}
py::object python_value(const std::string& value) {
    return py::str(value);
}
py::object python_value(const std::optional<std::string>& value) {
    return value ? py::object(py::str(*value)) : py::object(py::none());
}
py::object python_value(const std::vector<std::int32_t>& values) {
    return py::cast(values);
}
py::object python_value(const std::vector<std::string>& values) {
    return py::cast(values);
}
py::object python_value(const std::vector<ExperimentCase>&) {
    return py::none();
}
// As experiment files give them: "S=VALUE".
py::object python_value(const std::vector<ExperimentConstant>& constants) {
    py::list list;
    for (const ExperimentConstant& c : constants)
        list.append(py::str(std::string(1, c.symbol) + "=") + py::repr(py::float_(c.value)));
    return list;
}

// Every key of experiment files as (key, kind, classic value, least, later), in the files'
// order; cases give None.
py::list settings_table() {
    py::list rows;
    for (const Setting& setting : experiment_settings()) {
        const py::object value = std::visit(
            [](auto field) { return python_value(CLASSIC_EXPERIMENT.*field); }, setting.field);
        rows.append(py::make_tuple(std::string(setting.key), kind_of(setting.field), value,
                                   setting.least, setting.later));
    }
    return rows;
}

// The settings read from `toml` (the lines of an experiment file, where = "GEPRegressor"), then
// the variables and the cases from the data: X's rows, y their targets (none: 0).
Experiment data_experiment(const std::string& toml, const std::string& variables, const Matrix& x,
                           const std::optional<Matrix>& y) {
    const LoadedExperiment loaded = parse_experiment_text(toml, "GEPRegressor");
    if (loaded.fault != ExperimentFault::None) throw Refused(loaded.error);
    Experiment experiment = loaded.experiment;
    if (x.ndim() != 2) throw Refused("GEPRegressor: X must have two dimensions");
    const auto rows = static_cast<std::size_t>(x.shape(0));
    const auto columns = static_cast<std::size_t>(x.shape(1));
    if (columns != variables.size())
        throw Refused("GEPRegressor: X has " + std::to_string(columns) + " columns for " +
                      std::to_string(variables.size()) + " variables");
    if (y && (y->ndim() != 1 || static_cast<std::size_t>(y->shape(0)) != rows))
        throw Refused("GEPRegressor: y must have one value for each row of X");
    experiment.variables = variables;
    experiment.cases.assign(rows, ExperimentCase{});
    const auto values = x.unchecked<2>();
    for (std::size_t i = 0; i < rows; ++i) {
        ExperimentCase& c = experiment.cases[i];
        c.a = columns > 0 ? values(i, 0) : 0.0;
        c.others.resize(columns > 0 ? columns - 1 : 0);
        for (std::size_t v = 1; v < columns; ++v)
            c.others[v - 1] = values(i, v);
        c.target = y ? y->at(i) : 0.0;
    }
    return experiment;
}

// What the fit's workers share: the stop, its reasons, and what the progress line shows.
struct Progress {
    std::atomic<bool> stop{false};
    std::atomic<bool> timed_out{false};
    std::atomic<std::int64_t> runs_done{0};
    std::atomic<std::int32_t> seeds_done{0};
    std::atomic<std::int32_t> best{0};
    std::optional<Clock::time_point> deadline;
};

// The front-end of a fit: asked to stop at the engine's moment between generations, when the
// time is out or the caller is interrupted; nothing shown.
struct FitFrontend {
    Progress& progress;
    void run_started(std::int32_t) {}
    void creating_population() {}
    bool first_solution(std::span<const char>, std::int32_t) { return true; }
    void run_abandoned() {}
    bool stop_requested() {
        if (progress.stop.load(std::memory_order_relaxed)) return true;
        if (progress.deadline && Clock::now() >= *progress.deadline) {
            progress.timed_out = true;
            progress.stop = true;
            return true;
        }
        return false;
    }
    void generation_recorded(std::int32_t, std::int32_t best, double) {
        std::int32_t seen = progress.best.load(std::memory_order_relaxed);
        while (best > seen && !progress.best.compare_exchange_weak(seen, best)) {
        }
    }
};

// The workers, joined however the fit ends.
struct Joined {
    std::vector<std::thread> threads;
    Joined() = default;
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;
    ~Joined() {
        for (std::thread& thread : threads)
            thread.join();
    }
};

// A seed's runs as they finish, counted for the progress line.
struct FitSink {
    SeedResults& results;
    Progress& progress;
    void clear() { results.clear(); }
    void push_back(const RunResult& result) {
        results.push_back(result);
        ++progress.runs_done;
    }
};

void print_progress(const Progress& progress, std::size_t seeds, std::int64_t runs,
                    std::int32_t max_fitness, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string line =
        "gep: " + std::to_string(progress.seeds_done.load()) + "/" + std::to_string(seeds) +
        " seeds, " + std::to_string(progress.runs_done.load()) + "/" + std::to_string(runs) +
        " runs, best fitness " + std::to_string(progress.best.load()) + "/" +
        std::to_string(max_fitness) + ", " + std::to_string(static_cast<std::int64_t>(seconds)) +
        " s" + (progress.timed_out ? ", stopped by max_time" : "");
    py::module_::import("sys").attr("stderr").attr("write")(line + "\n");
}

// Runs the experiment of the data for every seed, `jobs` seeds at a time on threads of their
// own, without the interpreter's lock; `warn` is called with each of the experiment's warnings
// before. Returns {runs by seed (solved_at, best fitness, chromosome), stopped by the time, the
// experiment's maximum fitness}.
py::tuple fit(const std::string& toml, const std::string& variables, const Matrix& x,
              const Matrix& y, const std::vector<std::uint32_t>& seeds, int jobs,
              std::optional<double> max_time, int verbose, const py::function& warn) {
    const Experiment experiment = data_experiment(toml, variables, x, y);
    if (const auto why = refusal(experiment)) throw Refused("GEPRegressor: " + *why);
    if (seeds.empty()) throw Refused("GEPRegressor: no seed to run");
    const auto workers = static_cast<unsigned>(
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), 1, seeds.size()));
    if (const auto room = memory_room()) {
        if (const auto refused =
                memory_refusal(experiment, workers, static_cast<double>(room->bytes), room->what))
            throw Refused("GEPRegressor: " + *refused);
    }

    // Before the run: settings under which no chromosome scores never end.
    for (const std::string& warning : warnings(experiment))
        warn(warning);

    Progress progress;
    const Clock::time_point start = Clock::now();
    if (max_time) {
        if (!(*max_time >= 0.0)) throw Refused("GEPRegressor: max_time must be 0 or more seconds");
        const double capped = std::min(*max_time, 1e9);
        progress.deadline = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(capped));
    }
    std::vector<SeedResults> results(seeds.size());
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = workers;
    std::exception_ptr failure;

    const auto work = [&] {
        try {
            ExperimentRunner runner(experiment);
            FitFrontend frontend{progress};
            for (std::size_t i = next++; i < seeds.size() && !progress.stop; i = next++) {
                FitSink sink{results[i], progress};
                if (runner.run(seeds[i], frontend, sink) == ExperimentOutcome::Completed)
                    ++progress.seeds_done;
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            progress.stop = true;
        }
        const std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
    };

    const std::int64_t all_runs = static_cast<std::int64_t>(seeds.size()) * experiment.runs;
    // A Python error met while the workers run (Ctrl-C, a progress line that cannot be
    // written) stops them and is raised once they have ended.
    std::exception_ptr python_error;
    {
        Joined joined;
        py::gil_scoped_release release;
        for (unsigned w = 0; w < workers; ++w) {
            try {
                joined.threads.emplace_back(work);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                progress.stop = true;
                running -= workers - w;
                break;
            }
        }
        auto next_line = start + std::chrono::seconds(1);
        std::unique_lock lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, std::chrono::milliseconds(100));
            if (running == 0) break;
            lock.unlock();
            {
                py::gil_scoped_acquire acquire;
                try {
                    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                    if (verbose > 0 && Clock::now() >= next_line) {
                        print_progress(progress, seeds.size(), all_runs, experiment.max_fitness(),
                                       start);
                        next_line += std::chrono::seconds(1);
                    }
                } catch (...) {
                    if (!python_error) python_error = std::current_exception();
                    progress.stop = true;
                }
            }
            lock.lock();
        }
    }
    if (python_error) std::rethrow_exception(python_error);
    if (failure) std::rethrow_exception(failure);
    if (verbose > 0)
        print_progress(progress, seeds.size(), all_runs, experiment.max_fitness(), start);

    py::list by_seed;
    for (const SeedResults& runs : results) {
        py::list list;
        for (const RunResult& run : runs) {
            list.append(py::make_tuple(
                run.solved_at ? py::object(py::int_(*run.solved_at)) : py::object(py::none()),
                run.best_fitness, py::bytes(run.best_chromosome)));
        }
        by_seed.append(list);
    }
    return py::make_tuple(by_seed, progress.timed_out.load(), experiment.max_fitness());
}

// The rows of a prediction, and the experiment they are evaluated in without its cases.
struct Rows {
    Experiment settings;
    std::vector<ExperimentCase> cases;
    std::vector<SymbolCode> codes;
};

// Whether the chromosome fails on any of rows first..last-1; their values into `out` where it
// does not.
bool evaluate_rows(const Rows& rows, std::size_t first, std::size_t last, double* out) {
    Experiment part = rows.settings;
    part.cases.assign(rows.cases.begin() + static_cast<std::ptrdiff_t>(first),
                      rows.cases.begin() + static_cast<std::ptrdiff_t>(last));
    ResultCache evaluate(part, false);
    std::array<char, 1> flag{};
    evaluate(rows.codes, flag, std::span<double>(out + first, last - first));
    return flag[0] != STATUS_FAILED;
}

// Rows first..last-1: where the chromosome fails as a whole, halves until the rows that fail
// are found, which read NaN.
void evaluate_or_split(const Rows& rows, std::size_t first, std::size_t last, double* out) {
    if (evaluate_rows(rows, first, last, out)) return;
    if (last - first == 1) {
        out[first] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const std::size_t middle = first + (last - first) / 2;
    evaluate_or_split(rows, first, middle, out);
    evaluate_or_split(rows, middle, last, out);
}

// The chromosome's value at every row of X, as the engine computes it: NaN where it fails.
py::array_t<double> evaluate(const std::string& toml, const std::string& variables,
                             const std::string& chromosome, const Matrix& x) {
    Rows rows{data_experiment(toml, variables, x, std::nullopt), {}, {}};
    Experiment& settings = rows.settings;
    // The values alone: no target is scored, so no scoring rule may refuse the rows.
    settings.error = "absolute";
    settings.selection_range = 1;
    settings.precision = 0.0;
    settings.linear_scaling = false;
    settings.test_cases.clear();
    if (const auto why = refusal(settings); why && settings.case_count() > 0)
        throw Refused("GEPRegressor: " + *why);
    rows.codes = symbol_codes(settings, chromosome);
    rows.cases = std::move(settings.cases);
    settings.cases.clear();
    py::array_t<double> values(static_cast<py::ssize_t>(rows.cases.size()));
    double* out = values.mutable_data();
    {
        py::gil_scoped_release release;
        // In parts, so that each one's tables stay small whatever the rows.
        constexpr std::size_t PART = std::size_t{1} << 16;
        for (std::size_t first = 0; first < rows.cases.size(); first += PART)
            evaluate_or_split(rows, first, std::min(rows.cases.size(), first + PART), out);
    }
    return values;
}

// The least-squares line A + B f through the chromosome's outputs f and the targets, as the
// engine scores under linear scaling: (A, B), or None where the chromosome or the line fails.
py::object line(const std::string& toml, const std::string& variables,
                const std::string& chromosome, const Matrix& x, const Matrix& y) {
    Experiment experiment = data_experiment(toml, variables, x, y);
    experiment.linear_scaling = true;
    experiment.test_cases.clear();
    if (const auto why = refusal(experiment)) throw Refused("GEPRegressor: " + *why);
    std::optional<LinearFit> fit;
    {
        py::gil_scoped_release release;
        fit = chromosome_fit(experiment, chromosome);
    }
    if (!fit) return py::none();
    return py::make_tuple(fit->intercept, fit->slope);
}

// The chromosome's expressed part: the infix the solutions listing gives, and each gene's tree
// as nodes (symbol, left child, right child), the root first, -1 for no child.
py::tuple formula(const std::string& toml, const std::string& variables,
                  const std::string& chromosome) {
    const LoadedExperiment loaded = parse_experiment_text(toml, "GEPRegressor");
    if (loaded.fault != ExperimentFault::None) throw Refused(loaded.error);
    Experiment experiment = loaded.experiment;
    experiment.variables = variables;
    py::list genes;
    for (const GeneTree& tree : experiment_trees(experiment, chromosome)) {
        py::list nodes;
        for (const TreeNode& node : tree) {
            nodes.append(py::make_tuple(std::string(1, node.symbol),
                                        node.arity >= 1 ? node.children[0] : -1,
                                        node.arity >= 2 ? node.children[1] : -1));
        }
        genes.append(nodes);
    }
    return py::make_tuple(expressed_infix(experiment, chromosome), genes);
}

// The experiment as a file gep and gep-study run: with the data's variables and cases, or the
// settings alone when there is no data.
std::string experiment_file(const std::string& toml, const std::string& variables,
                            const std::optional<Matrix>& x, const std::optional<Matrix>& y) {
    if (x && y) return experiment_toml(data_experiment(toml, variables, *x, *y));
    const LoadedExperiment loaded = parse_experiment_text(toml, "GEPRegressor");
    if (loaded.fault != ExperimentFault::None) throw Refused(loaded.error);
    std::string text;
    for (const Setting& setting : experiment_settings()) {
        const bool from_data = setting.field == SettingField(&Experiment::cases) ||
                               setting.field == SettingField(&Experiment::variables) ||
                               setting.field == SettingField(&Experiment::target);
        if (from_data || !setting_written(setting, loaded.experiment)) continue;
        text.append(setting.key).append(" = ").append(setting_text(loaded.experiment, setting));
        text.append("\n");
    }
    return text;
}

}  // namespace
}  // namespace gep

PYBIND11_MODULE(_core, module) {
    module.doc() = "The gep engine: settings, fits and formulas";
    py::register_exception<gep::Refused>(module, "Refused", PyExc_ValueError);
    module.def("settings", &gep::settings_table,
               "Every key of experiment files: (key, kind, classic value, least, later)");
    module.def("fit", &gep::fit, py::arg("toml"), py::arg("variables"), py::arg("x"), py::arg("y"),
               py::arg("seeds"), py::arg("jobs"), py::arg("max_time"), py::arg("verbose"),
               py::arg("warn"));
    module.def("line", &gep::line, py::arg("toml"), py::arg("variables"), py::arg("chromosome"),
               py::arg("x"), py::arg("y"));
    module.def("evaluate", &gep::evaluate, py::arg("toml"), py::arg("variables"),
               py::arg("chromosome"), py::arg("x"));
    module.def("formula", &gep::formula, py::arg("toml"), py::arg("variables"),
               py::arg("chromosome"));
    module.def("experiment_toml", &gep::experiment_file, py::arg("toml"), py::arg("variables"),
               py::arg("x"), py::arg("y"));
}
