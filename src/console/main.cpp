#include "console/console_command_line.hpp"

int main(int argc, char** argv) {
    return gep::gep_main(argc, argv);
}
