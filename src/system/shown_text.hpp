// Text from a file or a command line, made safe to quote in a one-line message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gep {

// `text` as a message quotes it: its first `most` characters, then "..." when there are more;
// whole UTF-8 characters as they are, any other byte that is not printable as \xNN (a NUL, a
// line end, half of a character).
std::string shown_text(std::string_view text, std::size_t most = 40);

}  // namespace gep
