// floor, ceil and rem as named functions of exact formulas: GiNaC keeps them as written unless
// their operands are numbers (or floor or ceil of one another).
#pragma once

#include <ginac/ginac.h>

namespace gep {

// Declared at namespace scope as GiNaC's macros require.
DECLARE_FUNCTION_1P(floor_function)
DECLARE_FUNCTION_1P(ceiling_function)
DECLARE_FUNCTION_2P(remainder_function)

}  // namespace gep
