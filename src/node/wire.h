#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct station_settings;

// One line for the node in a fixed buffer. Appends beyond the capacity are cut, never overrun; the
// longest line built here is far below it.
class WireLine {
 public:
  static constexpr std::size_t kCapacity = 300;

  WireLine& operator<<(std::string_view text);
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }

 private:
  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

// Every line the program sends to the node, byte for byte.
WireLine login_line(std::string_view text);
WireLine heard_request(const station_settings& settings);
WireLine unproto_line(const station_settings& settings);
WireLine text_line(std::string_view station_list);
