#include "console/solution_report.hpp"

#include <istream>
#include <ostream>

#include "evaluation/fitness.hpp"

namespace gep {

namespace {

constexpr std::int32_t GRID_COLUMNS = 48;
constexpr std::int32_t WORK_ROWS = 12;

using Row = std::array<char, GRID_COLUMNS>;
using WorkGrid = std::array<Row, WORK_ROWS>;
using MergeGrid = std::array<Row, 2 * WORK_ROWS>;

template <std::size_t Rows>
void clear(std::array<Row, Rows>& grid) {
    for (auto& row : grid)
        row.fill(EMPTY_CELL);
}

// Appends symbols at the first empty cell of a row.
void append(Row& row, std::span<const char> symbols) {
    std::int32_t column = 0;
    while (column < GRID_COLUMNS && row[column] != EMPTY_CELL)
        ++column;
    for (const char symbol : symbols) {
        if (column >= GRID_COLUMNS) return;
        row[column++] = symbol;
    }
}

std::span<const char> row_symbols(const Row& row) {
    std::int32_t count = 0;
    while (count < GRID_COLUMNS && row[count] != EMPTY_CELL)
        ++count;
    return {row.data(), static_cast<std::size_t>(count)};
}

// Lays a gene's levels into the lower half of the merge grid.
void place_lower_tree(MergeGrid& merge, const LevelGrid& gene) {
    for (std::int32_t j = 0; j < GRID_LEVELS; ++j)
        append(merge[WORK_ROWS + j], grid_level(gene, j));
}

// Puts the two halves of the merge grid side by side, level by level.
void side_by_side(const MergeGrid& merge, WorkGrid& work) {
    clear(work);
    for (std::int32_t r = 0; r < WORK_ROWS; ++r) {
        append(work[r], row_symbols(merge[r]));
        append(work[r], row_symbols(merge[WORK_ROWS + r]));
    }
}

// Hangs the work grid's rows one level below a new "+" root in the upper half.
void join_under_sum(const WorkGrid& work, MergeGrid& merge) {
    clear(merge);
    merge[0][0] = '+';
    for (std::int32_t r = 1; r < WORK_ROWS; ++r) {
        if (work[r - 1][0] == EMPTY_CELL) break;
        append(merge[r], row_symbols(work[r - 1]));
    }
}

}  // namespace

TreeDrawing draw_expression_tree(const ChromosomeGrids& genes) {
    WorkGrid work;
    MergeGrid merge;

    // Genes 0 to 3 side by side under ((G0 + G1) + (G2 + G3)): their levels start two rows down.
    clear(work);
    for (std::int32_t j = 0; j < GRID_LEVELS; ++j) {
        for (std::int32_t g = 0; g < 4; ++g)
            append(work[j], grid_level(genes[g], j));
    }
    clear(merge);
    merge[0][0] = '+';
    merge[1][0] = '+';
    merge[1][1] = '+';
    for (std::int32_t r = 2; r < WORK_ROWS; ++r) {
        if (work[r - 2][0] == EMPTY_CELL) break;
        append(merge[r], row_symbols(work[r - 2]));
    }

    for (const std::int32_t g : {4, 5}) {
        place_lower_tree(merge, genes[g]);
        side_by_side(merge, work);
        join_under_sum(work, merge);
    }

    TreeDrawing lines;
    for (std::int32_t r = 0; r < TREE_LINE_COUNT; ++r) {
        const auto symbols = row_symbols(merge[r]);
        lines[r].assign(symbols.begin(), symbols.end());
    }
    return lines;
}

bool report_solution(const ChromosomeGrids& genes, ReportFile& report, std::istream& in,
                     std::ostream& out) {
    std::ostream& file = report.stream();
    report.end_line();
    report.end_line();
    file << "Your solution with maximum fitness " << MAX_FITNESS << ":";
    report.end_line();
    report.end_line();
    file << "Expression Tree: ";
    report.end_line();
    for (const std::string& line : draw_expression_tree(genes)) {
        file << line;
        report.end_line();
    }
    report.end_line();
    report.end_line();

    out << "A solution has been found!" << std::endl;
    out << "Do you want to continue to see the success rate?" << std::endl;
    out << "Y or N? - " << std::flush;
    char answer = 0;
    // End of input gives no answer; the experiment goes on, as after any answer but n.
    if (!(in >> answer)) return true;
    return answer != 'n' && answer != 'N';
}

}  // namespace gep
