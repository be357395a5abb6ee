#include "node/wire.h"

#include <algorithm>

#include "settings/settings.h"

WireLine& WireLine::operator<<(std::string_view text) {
  const std::size_t n = std::min(text.size(), kCapacity - size_);
  std::copy_n(text.data(), n, bytes_.data() + size_);
  size_ += n;
  return *this;
}

WireLine login_line(std::string_view text) {
  WireLine line;
  line << text << "\r\n";
  return line;
}

WireLine heard_request(const station_settings& s) {
  WireLine line;
  line << "mhv " << text_of(s.MHPORT) << "\r\n";
  return line;
}

// The node sends every following text line as one UI frame; a lone CR ends this command.
WireLine unproto_line(const station_settings& s) {
  WireLine line;
  line << "unproto " << text_of(s.MHPORT) << " " << text_of(s.UI);
  if (has_digi(s)) line << " v " << text_of(s.DIGI);
  line << "\r";
  return line;
}

WireLine text_line(std::string_view station_list) {
  WireLine line;
  line << station_list << "\r\n";
  return line;
}
