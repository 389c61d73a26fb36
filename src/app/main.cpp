/*
 * Hands the program's arguments to gep_main and returns its exit status.
 */
#include "app/command_line.hpp"

int main(int argc, char** argv) {
    return gep::gep_main(argc, argv);
}
