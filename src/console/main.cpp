#include <cstdio>
#include <new>

#include "console/console_command_line.hpp"
#include "system/exit_status.hpp"

int main(int argc, char** argv) {
    // The last resort: the experiment's own needs are checked before it starts.
    try {
        return gep::gep_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("gep: out of memory (fewer cases or a smaller population need less)\n", stderr);
        return gep::EXIT_BAD_DATA;
    }
}
