#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "beacon/heard_list.h"

struct station_settings;

// What pelmirad's own reader makes of its one read, heard once and kept: each step of its
// reading in order, as the reader tells it (heard_list.h), for every step of the check that asks.
struct HeardStep {
  enum class Kind { line, too_short, picked };
  Kind kind;
  std::string text;  // a line of the list, for a line
  Verdict verdict = Verdict::not_a_station;
  int count = 0;  // the stations picked, for the end of a list
};

struct PelmiradRead {
  std::vector<HeardStep> steps;
  int picks = 0;  // the stations picked, over every list

  // The callsigns picked, trimmed, in order.
  std::vector<std::string> picked_calls() const;
};

// Reads `read`, pelmirad's one read, with pelmirad's reader and its settings.
PelmiradRead read_as_pelmirad(std::string_view read, const station_settings& settings);
