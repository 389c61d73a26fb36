// The command line of `gep-study`: a study over a seed range, and its subcommands.
#pragma once

namespace gep {

// The whole `gep-study` program, from its arguments to its exit status.
int study_main(int argc, const char* const* argv);

}  // namespace gep
