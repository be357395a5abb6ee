#pragma once

#include <cstdint>
#include <string>

#include "settings/settings.h"

// The places a finding names: a set of settings, and the node itself, which its address and port
// give. Empty for the file as a whole.
class Places {
 public:
  constexpr Places() = default;
  constexpr Places(Setting setting) : bits_(bit(index_of(setting))) {}  // NOLINT: a set of one

  // The node, as TELNETIP and TELNETPORT give it, named "node".
  static constexpr Places node() {
    Places p;
    p.bits_ = kNode;
    return p;
  }

  constexpr Places operator|(Places other) const {
    Places p;
    p.bits_ = bits_ | other.bits_;
    return p;
  }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool has(Setting setting) const { return (bits_ & bit(index_of(setting))) != 0; }
  constexpr bool has_node() const { return (bits_ & kNode) != 0; }
  // Every place of these is one of `other`'s too.
  constexpr bool within(Places other) const { return (bits_ & ~other.bits_) == 0; }
  // Whether a finding on these places follows from a cause told on `caused`: a place of both,
  // or the node, where the cause was its address or port.
  constexpr bool follow_from(Places caused) const {
    return (bits_ & caused.with_node().bits_) != 0;
  }

  // "TELNETIP, TELNETPORT", or "node"; the settings in the file's order, the node last.
  std::string names() const {
    std::string out;
    for (int s = 0; s < kSettingsValues; ++s) {
      if ((bits_ & bit(s)) == 0) continue;
      out += (out.empty() ? "" : ", ") + std::string(kSettingFields[s].name);
    }
    if (has_node()) out += out.empty() ? "node" : ", node";
    return out;
  }

  // Each setting in it, in the file's order.
  template <typename Each>
  void each(Each each) const {
    for (int s = 0; s < kSettingsValues; ++s) {
      if ((bits_ & bit(s)) != 0) each(setting_at(s));
    }
  }

 private:
  static constexpr std::uint16_t bit(int index) { return static_cast<std::uint16_t>(1u << index); }
  static constexpr std::uint16_t kNode = 1u << kSettingsValues;
  static constexpr std::uint16_t kAddress =
      (1u << index_of(Setting::TELNETIP)) | (1u << index_of(Setting::TELNETPORT));

  constexpr Places with_node() const {
    Places p = *this;
    if ((bits_ & kAddress) != 0) p.bits_ |= kNode;
    return p;
  }

  std::uint16_t bits_ = 0;
};
