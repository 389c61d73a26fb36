#include "genome/fast_evaluation.hpp"

#include <emmintrin.h>

#include <cstring>

#include "genome/decoding.hpp"

namespace gep {

namespace {

// Ten cases as five lanes of two doubles. Each lane operation is the IEEE operation on both
// elements, so results are those of scalar code; it only lets the compiler use vector registers.
using Lane = double __attribute__((vector_size(16)));
using LaneMask = long long __attribute__((vector_size(16)));
constexpr std::int32_t LANE_COUNT = FITNESS_CASE_COUNT / 2;
static_assert(FITNESS_CASE_COUNT % 2 == 0);

struct CaseLanes {
    Lane lane[LANE_COUNT];
};
static_assert(sizeof(CaseLanes) == sizeof(CaseValues));

CaseLanes load_inputs() {
    CaseLanes inputs;
    for (std::int32_t k = 0; k < LANE_COUNT; ++k) {
        inputs.lane[k] = Lane{FITNESS_CASES.inputs[2 * k], FITNESS_CASES.inputs[2 * k + 1]};
    }
    return inputs;
}

const CaseLanes CASE_INPUTS = load_inputs();

// All lanes at once, then one test whether any result left the value range.
template <typename Operation>
bool apply_lanes(CaseLanes& result, const CaseLanes& x, const CaseLanes& y, Operation operation) {
    const Lane limit = {VALUE_LIMIT, VALUE_LIMIT};
    LaneMask outside = {0, 0};
    for (std::int32_t k = 0; k < LANE_COUNT; ++k) {
        result.lane[k] = operation(x.lane[k], y.lane[k]);
        outside |= (result.lane[k] < -limit) | (result.lane[k] > limit);
    }
    return (outside[0] | outside[1]) == 0;
}

bool any_zero(const CaseLanes& y) {
    const Lane zero = {0.0, 0.0};
    LaneMask found = {0, 0};
    for (std::int32_t k = 0; k < LANE_COUNT; ++k)
        found |= y.lane[k] == zero;
    return (found[0] | found[1]) != 0;
}

// For the direct path: 0 for the terminal, 1 for the four functions, 2 for any other byte.
constexpr std::array<std::uint8_t, 256> SYMBOL_CLASS = [] {
    std::array<std::uint8_t, 256> classes{};
    classes.fill(2);
    classes['a'] = 0;
    for (const unsigned char function : {'*', '+', '-', '/'})
        classes[function] = 1;
    return classes;
}();

// The direct path for a gene of "*+-/a" whose tree ends inside it. In level order every node's
// children follow it, so taking the functions from last to first evaluates bottom-up. Symbols
// decide as little as possible by branching, since they are unpredictable: a product, sum or
// difference is chosen by masks (x - y is exactly x + (-y)), and only a quotient branches.
// False when the gene holds anything else.
bool evaluate_table_gene(GeneSymbols gene, GeneResult& result) {
    std::array<std::int32_t, GENE_LENGTH> function_node;  // level-order positions of functions
    std::array<std::int32_t, GENE_LENGTH> first_child;    // first child of each of them
    std::int32_t functions = 0;
    std::int32_t needed = 1;
    std::uint32_t other = 0;
    for (std::int32_t length = 0; length < needed; ++length) {
        if (length == GENE_LENGTH) return false;
        const std::uint32_t symbol_class = SYMBOL_CLASS[static_cast<unsigned char>(gene[length])];
        const std::int32_t is_function = static_cast<std::int32_t>(symbol_class & 1);
        other |= symbol_class >> 1;
        function_node[functions] = length;
        first_child[functions] = needed;
        functions += is_function;
        needed += 2 * is_function;
    }
    if (other != 0) return false;

    std::array<CaseLanes, GENE_LENGTH> values;
    const LaneMask sign = {static_cast<long long>(0x8000000000000000ull),
                           static_cast<long long>(0x8000000000000000ull)};
    for (std::int32_t f = functions - 1; f >= 0; --f) {
        const std::int32_t node = function_node[f];
        const std::int32_t child = first_child[f];
        const CaseLanes* x = gene[child] == 'a' ? &CASE_INPUTS : &values[child];
        const CaseLanes* y = gene[child + 1] == 'a' ? &CASE_INPUTS : &values[child + 1];
        const char function = gene[node];
        bool valid;
        if (function == '/') {
            valid = !any_zero(*y) &&
                    apply_lanes(values[node], *x, *y, [](Lane l, Lane r) { return l / r; });
        } else {
            const LaneMask product = function == '*' ? ~LaneMask{} : LaneMask{};
            const LaneMask negate = function == '-' ? sign : LaneMask{};
            valid = apply_lanes(values[node], *x, *y, [&](Lane l, Lane r) {
                const LaneMask times = reinterpret_cast<LaneMask>(l * r);
                const LaneMask plus = reinterpret_cast<LaneMask>(
                    l + reinterpret_cast<Lane>(reinterpret_cast<LaneMask>(r) ^ negate));
                return reinterpret_cast<Lane>((times & product) | (plus & ~product));
            });
        }
        if (!valid) {
            result.failed = true;
            return true;
        }
    }
    const CaseLanes& root = functions == 0 ? CASE_INPUTS : values[0];
    result.failed = false;
    std::memcpy(result.outputs.data(), &root, sizeof root);
    return true;
}

std::uint64_t load_word(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr std::uint64_t TERMINAL_TAIL = 0x6161616161616161ull;  // eight 'a'
static_assert(TAIL_LENGTH == 8 && HEAD_LENGTH == 7);

// The tree's shape depends only on which head positions hold functions: for each such pattern
// (bit i for position i), how many functions the tree has and their positions in level order.
struct HeadShape {
    std::int32_t functions;
    std::array<std::int32_t, HEAD_LENGTH> nodes;
};

constexpr std::array<HeadShape, 1u << HEAD_LENGTH> HEAD_SHAPES = [] {
    std::array<HeadShape, 1u << HEAD_LENGTH> shapes{};
    for (std::uint32_t pattern = 0; pattern < shapes.size(); ++pattern) {
        HeadShape& shape = shapes[pattern];
        std::int32_t needed = 1;
        for (std::int32_t i = 0; i < HEAD_LENGTH && i < needed; ++i) {
            if ((pattern >> i & 1) == 0) continue;
            shape.nodes[static_cast<std::size_t>(shape.functions++)] = i;
            needed += 2;
        }
    }
    return shapes;
}();

// The direct path for a gene whose tail is all terminals, as in every population: only the
// seven head positions can be functions, and the k-th function's children sit at 1 + 2k and
// 2 + 2k. The tree's functions are computed from the last to the first, choosing operands and
// operations by selection rather than branches, except for a quotient; a failure is noted and
// the rest computed regardless. False when the gene is not of that form.
bool evaluate_head_gene(GeneSymbols gene, GeneResult& result) {
    if (load_word(gene.data() + HEAD_LENGTH) != TERMINAL_TAIL) return false;
    // The head's eight first bytes compared with the five symbols at once.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gene.data()));
    const __m128i terminal = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('a'));
    __m128i known = terminal;
    for (const char function : {'*', '+', '-', '/'})
        known = _mm_or_si128(known, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(function)));
    constexpr std::uint32_t HEAD_BITS = (1u << HEAD_LENGTH) - 1;
    if ((static_cast<std::uint32_t>(_mm_movemask_epi8(known)) & HEAD_BITS) != HEAD_BITS)
        return false;
    const HeadShape& shape =
        HEAD_SHAPES[~static_cast<std::uint32_t>(_mm_movemask_epi8(terminal)) & HEAD_BITS];
    const std::int32_t functions = shape.functions;
    const auto& function_node = shape.nodes;

    // operand[p]: where position p's values are; terminals read the inputs.
    std::array<CaseLanes, HEAD_LENGTH> values;
    std::array<const CaseLanes*, GENE_LENGTH> operand;
    operand.fill(&CASE_INPUTS);
    const LaneMask sign = {static_cast<long long>(0x8000000000000000ull),
                           static_cast<long long>(0x8000000000000000ull)};
    // The largest magnitude met, and whether a divisor was zero, decided once at the end: a
    // value is outside the range exactly when its magnitude exceeds the limit, and maxpd keeps
    // the running maximum when a value is NaN, as the comparisons ignore NaN.
    __m128d largest = _mm_setzero_pd();
    LaneMask zero_divisor = {0, 0};
    for (std::int32_t f = functions - 1; f >= 0; --f) {
        const std::int32_t node = function_node[f];
        const CaseLanes& x = *operand[1 + 2 * f];
        const CaseLanes& y = *operand[2 + 2 * f];
        const char function = gene[node];
        CaseLanes& value = values[node];
        if (function == '/') {
            const Lane zero = {0.0, 0.0};
            for (std::int32_t k = 0; k < LANE_COUNT; ++k) {
                value.lane[k] = x.lane[k] / y.lane[k];
                zero_divisor |= y.lane[k] == zero;
            }
        } else {
            const LaneMask product = function == '*' ? ~LaneMask{} : LaneMask{};
            const LaneMask negate = function == '-' ? sign : LaneMask{};
            for (std::int32_t k = 0; k < LANE_COUNT; ++k) {
                const Lane l = x.lane[k], r = y.lane[k];
                const LaneMask times = reinterpret_cast<LaneMask>(l * r);
                const LaneMask plus = reinterpret_cast<LaneMask>(
                    l + reinterpret_cast<Lane>(reinterpret_cast<LaneMask>(r) ^ negate));
                value.lane[k] = reinterpret_cast<Lane>((times & product) | (plus & ~product));
            }
        }
        for (std::int32_t k = 0; k < LANE_COUNT; ++k) {
            const Lane magnitude =
                reinterpret_cast<Lane>(reinterpret_cast<LaneMask>(value.lane[k]) & ~sign);
            largest = _mm_max_pd(magnitude, largest);
        }
        operand[node] = &value;
    }
    const Lane limit = {VALUE_LIMIT, VALUE_LIMIT};
    const LaneMask outside = zero_divisor | (reinterpret_cast<Lane>(largest) > limit);
    result.failed = (outside[0] | outside[1]) != 0;
    if (result.failed) {
        result.outputs = {};
    } else {
        std::memcpy(result.outputs.data(), operand[0], sizeof(CaseLanes));
    }
    return true;
}

}  // namespace

GeneResult evaluate_gene_by_grid(GeneSymbols gene) {
    LevelGrid grid;
    decode_gene(gene, grid);
    GeneResult result{false, {}};
    for (std::int32_t j = 0; j < FITNESS_CASE_COUNT; ++j) {
        ValueGrid values{};
        load_terminals(grid, values, FITNESS_CASES.inputs[j]);
        if (!evaluate_gene(grid, values)) return GeneResult{true, {}};
        result.outputs[j] = values[0][0];
    }
    return result;
}

GeneResult evaluate_gene_symbols(GeneSymbols gene) {
    GeneResult result;  // written whole by every path
    if (evaluate_head_gene(gene, result)) return result;
    if (evaluate_table_gene(gene, result)) {
        if (result.failed) result.outputs = {};
        return result;
    }
    return evaluate_gene_by_grid(gene);
}

}  // namespace gep
