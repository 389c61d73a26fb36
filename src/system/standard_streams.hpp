// The standard-stream guard every program runs first.
#pragma once

namespace gep {

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were closed, so no file
// the program opens can take their place. Returns false when standard output was closed.
bool reserve_standard_streams();

}  // namespace gep
