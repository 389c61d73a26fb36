// Which instruction set the few vector kernels run in: SSE2, which every x86-64 processor has,
// or AVX2 where the processor has it. Both give the same bytes; AVX2 only does more per step.
//
// Here in the lowest room that has such a kernel (the generator's blocks); evaluation's linking
// asks the same choice.
#pragma once

#include <cstdlib>
#include <string_view>

namespace gep {

enum class Kernels { Sse2, Avx2 };

// AVX2 when the processor has it, unless GEP_NO_AVX2 is set to anything but "" or "0" (so that
// the SSE2 kernels can be tested on any machine). Decided once per process.
inline Kernels chosen_kernels() {
    static const Kernels chosen = [] {
        const char* const off = std::getenv("GEP_NO_AVX2");
        const bool forced_off =
            off != nullptr && std::string_view(off) != "" && std::string_view(off) != "0";
        return !forced_off && __builtin_cpu_supports("avx2") ? Kernels::Avx2 : Kernels::Sse2;
    }();
    return chosen;
}

// Whether this processor can run the AVX2 kernels at all, whatever was chosen.
inline bool avx2_available() {
    return __builtin_cpu_supports("avx2");
}

}  // namespace gep
