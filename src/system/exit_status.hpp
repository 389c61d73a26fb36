// Exit statuses shared by the programs.
#pragma once

namespace gep {

inline constexpr int EXIT_COMPLETED = 0;
inline constexpr int EXIT_DECLINED = 1;
inline constexpr int EXIT_OUTPUT_LOST = 2;
inline constexpr int EXIT_USAGE = 64;
inline constexpr int EXIT_BAD_DATA = 65;
inline constexpr int EXIT_TOOL_MISSING = 69;
inline constexpr int EXIT_BUSY = 75;
inline constexpr int EXIT_INTERRUPTED = 130;

}  // namespace gep
