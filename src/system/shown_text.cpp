/*
 * Builds a one-line quote of text by walking it one character at a time. character_length accepts
 * a printable ASCII byte, or a UTF-8 lead byte followed by the right number of continuation bytes;
 * shown_text copies those whole and writes any other byte as \xNN. Each escaped byte counts as one
 * of the `most` characters.
 */
#include "system/shown_text.hpp"

namespace gep {

namespace {

// The length of the UTF-8 character that starts at `at`, or 0 when none does.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Only 0x20..0x7E pass as one byte, so tab, line ends and DEL are escaped.
    if (lead >= 0x20 && lead < 0x7F) return 1;
    // 0xC0, 0xC1 and 0xF5 and above start no character, so they fall to 0 and are escaped.
    const std::size_t length = lead >= 0xF0 && lead < 0xF5   ? 4
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    // A character cut off by the end of the text, or with a bad continuation byte, yields 0. Each
    // of its bytes is then escaped in turn.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t most) {
    static constexpr std::string_view HEX = "0123456789ABCDEF";
    std::string shown;
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < most; ++count) {
        const std::size_t length = character_length(text, at);
        if (length > 0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        // An escaped byte advances by one only, so a rejected lead's continuation bytes are each
        // escaped separately: "\xC3" alone becomes \xC3.
        const auto byte = static_cast<unsigned char>(text[at++]);
        shown += "\\x";
        shown += HEX[byte >> 4];
        shown += HEX[byte & 0xF];
    }
    // The "..." is added only when bytes remain, so text of exactly `most` characters ends without
    // it.
    if (at < text.size()) shown += "...";
    return shown;
}

}  // namespace gep
