/*
 * Appends at size_, which never passes kCapacity, so the unsigned subtraction cannot wrap.
 */
#include "text/wire_line.h"

#include <algorithm>

WireLine& WireLine::operator<<(std::string_view text) {
  const std::size_t n = std::min(text.size(), kCapacity - size_);
  std::copy_n(text.data(), n, bytes_.data() + size_);
  size_ += n;
  return *this;
}
