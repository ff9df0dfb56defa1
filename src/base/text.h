#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers. Text is bytes; "letter case" means the ASCII letters A-Z only.
namespace orvane {

// The text less the spaces (spaces only) at both ends.
std::string_view TrimSpaces(std::string_view text);
// The text less the blanks (space and tab) at both ends.
std::string_view TrimBlanks(std::string_view text);
// The text less the blanks of ini files (space, tab and vertical tab) at both ends.
std::string_view TrimIniBlanks(std::string_view text);

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(std::string_view text);
// Equal but for the letter case of A-Z.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// text between double quotes, for messages: "name".
std::string Quoted(std::string_view text);

// n and the noun, with an "s" unless n is 1: "1 [ini] line", "2 [ini] lines".
std::string Counted(std::size_t n, std::string_view noun);

// The value of a non-empty run of decimal digits 0-9 (nothing else, no sign, leading
// zeros allowed) when it is at most max; nullopt otherwise, overflow included.
std::optional<std::uint64_t> ParseDigits(std::string_view digits,
                                         std::uint64_t max = UINT64_MAX);

// value as eight lower-case hexadecimal digits, as the program's files keep CRC-32s.
std::string Hex32(std::uint32_t value);

// Every occurrence of from (not empty) replaced by to, left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The pieces between the separators; empty pieces count, so "a||b" gives three and
// "" gives one empty piece.
std::vector<std::string> SplitKeepingEmpty(std::string_view text, char separator);

// A field of a TAB-separated line: backslash, TAB, LF and CR written \\, \t, \n, \r.
std::string EscapeField(std::string_view text);
// The field as it was before EscapeField.
std::string UnescapeField(std::string_view text);

// Bytes from a file as they are shown to the person: control bytes and DEL become
// "\xHH" ("\x1b"), so that none can drive a terminal. A name or value (keepLines
// false) stays on one line: LF, CR and TAB are escaped too. A text of lines (keepLines)
// keeps LF, CR LF and TAB.
std::string ShownBytes(std::string_view bytes, bool keepLines = false);

}  // namespace orvane
