#include "check/report/report.h"

void Report::line(std::string_view text) {
  std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void Report::finding(OnAir on_air, std::string_view where, std::string_view text) {
  const bool error = weight_of(on_air) == Weight::error;
  ++(error ? errors_ : warnings_);
  told(error ? "error" : "warning", where, text);
}

void Report::consequence(std::string_view where, std::string_view text) {
  told("    because of it", where, text);
}

void Report::told(const char* kind, std::string_view where, std::string_view text) {
  std::fprintf(out_, "%s: %.*s: %.*s\n", kind, static_cast<int>(where.size()), where.data(),
               static_cast<int>(text.size()), text.data());
}

std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  return "\"" + shown(text) + "\"";
}

std::string ms(long long value) {
  return std::to_string(value) + " ms";
}

std::string withheld(std::string_view what) {
  return "(" + std::string(what) + ", not shown)";
}

std::string withheld_size(std::size_t size) {
  return withheld(std::to_string(size) + " characters");
}

std::string withheld_at(int line, std::size_t size) {
  return withheld("line " + std::to_string(line) + ": " + std::to_string(size) + " characters");
}
