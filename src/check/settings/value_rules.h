#pragma once

#include <string_view>

#include "check/report/settings_record.h"
#include "settings/settings.h"

// What each setting's value looks like as a sysop writes it, judged on the first word of its
// line: a callsign, an address, a port or a number, with or without a unit. Only a value that
// passes its setting's rule is ever quoted. The login has no rule, since nothing tells a user name
// from a password.

bool passes_rule(Setting setting, std::string_view word);

// How much a word looks like a value of its setting: 0 not at all (it fails the rule), 1 as a
// value may (it passes the rule, or is a login's word), 2 as the value a sysop writes there: a
// callsign with its digit, an address of four parts, a port a node listens on, a pause of a minute
// or more, hours of the day, NULL.
int looks_like(Setting setting, std::string_view word);

// A name this machine knows for a host without asking anyone: "localhost", or a name in
// /etc/hosts. No password is one, so it may be shown; a name is never looked up, since that would
// send what may be a password to a name server.
bool is_local_host_name(std::string_view word);

// A callsign as a sysop writes one: 1 to 6 letters or digits, and an optional SSID from 0 to 15.
bool is_callsign(std::string_view text);

// A number as people write it, read once for both questions the check asks of it: whether it
// looks like a number (a sign, digits, a decimal part, and a short unit right after them, or
// hexadecimal digits after 0x), and what number a person reads in it, in the setting's own unit:
// digits with thousands or decimal separators, 0x for hexadecimal, and a unit a person counts in.
// Text after the number that is no unit and no separator is a stray character: a person reads the
// number before it.
WrittenNumber read_written_number(Setting setting, std::string_view word);

// The characters an editor shows as a blank, or not at all, which pasted text brings along.
struct Invisible {
  std::string_view bytes;
  const char* name;
};
inline constexpr Invisible kInvisible[] = {
    {"\xc2\xa0", "a no-break space"},
    {"\xef\xbb\xbf", "a byte order mark"},
    {"\xe2\x80\x8b", "a zero-width space"},
    {"\xe2\x80\x8c", "a zero-width non-joiner"},
    {"\xe2\x80\x8d", "a zero-width joiner"},
    {"\xe2\x81\xa0", "a word joiner"},
    {"\xc2\xad", "a soft hyphen"},
    {"\xe2\x80\xaf", "a narrow no-break space"},
    {"\xe2\x80\x89", "a thin space"},
    {"\xe3\x80\x80", "an ideographic space"},
    {std::string_view("\0", 1), "a zero byte"},
};

// How a word is dressed as text is dressed elsewhere: with characters no editor shows, with a
// typographic dash for a hyphen, in quotes or Markdown's backticks. `plain` is the word as its
// sysop meant it, the same where it is not dressed.
struct Dressed {
  std::string plain;
  bool invisible = false;
  bool dash = false;
  const char* wrap = nullptr;  // "in double quotes", or null
  bool any() const { return invisible || dash || wrap != nullptr; }
};
Dressed undressed(std::string_view word);

// Where a comment starts inside a word, written after its value with no blank before it: the
// "#" or "//" of "127.0.0.1#node", after a value that passes `setting`'s rule. npos where none.
std::size_t glued_comment(Setting setting, std::string_view word);

// The second word of a line, empty where it has one word or none.
std::string_view second_word(std::string_view text);

// A line its sysop reads as a comment, or meant as one, as pelmirad reads one: "#" its very first
// character. A comment after blanks loses them, one after ";" or "//" takes "#" for its mark, and
// any other text gets "# " before it.
std::string as_comment_line(std::string_view text);

// What a byte is, as the report names one it may not show: "a double quote", "a letter".
const char* kind_of_byte(char c);
