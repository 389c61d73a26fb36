#include <cstdio>
#include <new>

#include "study_cli/study_command_line.hpp"
#include "system/exit_status.hpp"

int main(int argc, char** argv) {
    // The last resort: a study's own needs are checked before it starts, and its workers end
    // cleanly when memory runs out.
    try {
        return gep::study_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs(
            "gep-study: out of memory (fewer cases, a smaller population or fewer --jobs need "
            "less)\n",
            stderr);
        return gep::EXIT_BAD_DATA;
    }
}
