#include "study_cli/study_command_line.hpp"

int main(int argc, char** argv) {
    return gep::study_main(argc, argv);
}
