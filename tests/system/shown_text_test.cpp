/*
 * Checks shown_text(text, most), which quotes text for messages. It keeps at most `most`
 * characters, counting each whole UTF-8 sequence as one, and adds "..." when it cuts. Control
 * bytes, DEL and any byte that does not form a complete valid sequence are written as \x with two
 * uppercase hex digits.
 */
#include "system/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gep {
namespace {

// What a message quotes of a text: short, on one line, never half a character.
TEST(ShownText, IsShortPrintableAndWholeCharacters) {
    const struct {
        const char* what;
        std::string text;
        std::size_t most;
        std::string shown;
    } rows[] = {
        {"plain text", "x,target", 40, "x,target"},
        {"empty", "", 40, ""},
        {"cut after the most", "abcdef", 3, "abc..."},
        {"exactly the most", "abc", 3, "abc"},
        {"a NUL and a line end", std::string("a\0b\n", 4), 40, "a\\x00b\\x0A"},
        {"DEL", "\x7f", 40, "\\x7F"},
        {"a two-byte character", "\xc3\xa9t\xc3\xa9", 40, "\xc3\xa9t\xc3\xa9"},
        {"a character counts once", "\xc3\xa9\xc3\xa9", 1, "\xc3\xa9..."},
        {"a four-byte character", "\xf0\x9f\x99\x82", 40, "\xf0\x9f\x99\x82"},
        {"a byte-order mark", "\xef\xbb\xbfx", 40, "\xef\xbb\xbfx"},
        {"half a character at the end", "a\xc3", 40, "a\\xC3"},
        {"a lead byte before ASCII", "\xc3(", 40, "\\xC3("},
        {"a lone continuation byte", "\xa9", 40, "\\xA9"},
        {"an overlong lead byte", "\xc0\x80", 40, "\\xC0\\x80"},
        {"a byte never in UTF-8", "\xff", 40, "\\xFF"},
    };
    // For example, "\xc3\xa9\xc3\xa9" with most 1 keeps the first two-byte character whole and
    // then adds "...".
    for (const auto& row : rows)
        EXPECT_EQ(shown_text(row.text, row.most), row.shown) << row.what;
}

}  // namespace
}  // namespace gep
