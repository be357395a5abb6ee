#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// One line for the node in a fixed buffer. Appends beyond the capacity are cut, never overrun; the
// longest line the program sends is far below it.
class WireLine {
 public:
  static constexpr std::size_t kCapacity = 300;

  WireLine& operator<<(std::string_view text);
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }

 private:
  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};
