// Writes the points of the benchmark problems in examples/benchmarks/ as CSV files, one per
// problem. Run once; the files are kept in the repository, and a test checks them against each
// experiment's target formula, so this program is only needed to make them again.
//
//   make_benchmark_points FOLDER
//
// The draws come from std::mt19937_64, whose output the C++ standard fixes, turned into doubles
// here rather than by std::uniform_real_distribution, whose algorithm each library chooses: the
// same seed gives the same files with any compiler.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t SEED = 20240531;
constexpr int POINTS = 20;

struct Problem {
    std::string name;
    int variables;  // 1: x; 2: x, y
    double low;
    double high;
    std::function<double(double, double)> target;
};

double cube(double x) {
    return x * x * x;
}

std::vector<Problem> problems() {
    return {
        {"nguyen-1", 1, -1, 1, [](double x, double) { return cube(x) + x * x + x; }},
        {"nguyen-2", 1, -1, 1,
         [](double x, double) { return std::pow(x, 4) + cube(x) + x * x + x; }},
        {"nguyen-3", 1, -1, 1,
         [](double x, double) { return std::pow(x, 5) + std::pow(x, 4) + cube(x) + x * x + x; }},
        {"nguyen-4", 1, -1, 1,
         [](double x, double) {
             return std::pow(x, 6) + std::pow(x, 5) + std::pow(x, 4) + cube(x) + x * x + x;
         }},
        {"nguyen-5", 1, -1, 1, [](double x, double) { return std::sin(x * x) * std::cos(x) - 1; }},
        {"nguyen-6", 1, -1, 1, [](double x, double) { return std::sin(x) + std::sin(x + x * x); }},
        {"nguyen-7", 1, 0, 2,
         [](double x, double) { return std::log(x + 1) + std::log(x * x + 1); }},
        {"nguyen-8", 1, 0, 4, [](double x, double) { return std::sqrt(x); }},
        {"nguyen-9", 2, 0, 1, [](double x, double y) { return std::sin(x) + std::sin(y * y); }},
        {"nguyen-10", 2, 0, 1, [](double x, double y) { return 2 * std::sin(x) * std::cos(y); }},
        {"nguyen-11", 2, 0, 1, [](double x, double y) { return std::pow(x, y); }},
        {"nguyen-12", 2, 0, 1,
         [](double x, double y) { return std::pow(x, 4) - cube(x) + y * y / 2 - y; }},
        {"koza-2", 1, -1, 1, [](double x, double) { return std::pow(x, 5) - 2 * cube(x) + x; }},
        {"koza-3", 1, -1, 1,
         [](double x, double) { return std::pow(x, 6) - 2 * std::pow(x, 4) + x * x; }},
    };
}

// A double uniform in [low, high): the top 53 bits of one draw as a fraction.
double uniform(std::mt19937_64& generator, double low, double high) {
    const double fraction = static_cast<double>(generator() >> 11U) * 0x1p-53;
    return low + (high - low) * fraction;
}

// Seventeen significant digits read back as the same double.
std::string exact(double value) {
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%.17g", value);
    return text.data();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_benchmark_points FOLDER\n";
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    std::mt19937_64 generator(SEED);
    // Every problem draws from the one stream in the list's order, so adding a problem at the
    // end leaves the earlier files as they are.
    for (const Problem& problem : problems()) {
        const std::filesystem::path file = folder / (problem.name + ".csv");
        std::ofstream out(file);
        out << (problem.variables == 1 ? "x,target\n" : "x,y,target\n");
        for (int point = 0; point < POINTS; ++point) {
            const double x = uniform(generator, problem.low, problem.high);
            const double y =
                problem.variables == 2 ? uniform(generator, problem.low, problem.high) : 0.0;
            const double value = problem.target(x, y);
            if (!std::isfinite(value)) {
                std::cerr << "make_benchmark_points: " << problem.name << ": target not finite at "
                          << exact(x) << '\n';
                return 65;
            }
            out << exact(x) << ',';
            if (problem.variables == 2) out << exact(y) << ',';
            out << exact(value) << '\n';
        }
        out.close();
        if (!out) {
            std::cerr << "make_benchmark_points: " << file.string() << ": cannot be written\n";
            return 2;
        }
    }
    return 0;
}
