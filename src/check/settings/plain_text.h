#pragma once

#include <optional>
#include <string>
#include <string_view>

// The settings file's bytes as the plain text pelmirad reads: UTF-16 saved as UTF-8, without a
// byte order mark at its start, without zero bytes, each line ended by LF where it ended by CR
// alone. None where the bytes hold no text to keep: UTF-16 that does not decode, or nothing but
// zero bytes.
std::optional<std::string> as_plain_text(std::string_view bytes);
