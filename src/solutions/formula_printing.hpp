// Exact formulas as the listing prints them.
#pragma once

#include <ginac/ginac.h>

#include <string>

namespace gep::exact_formula {

// A number or any expression as GiNaC prints it, whole even past the exact limits.
std::string numeric_text(const GiNaC::ex& value);

}  // namespace gep::exact_formula
