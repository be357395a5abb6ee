#pragma once

#include <string_view>

// What a finding of the check changes on air, and what that weighs: the one table from which every
// finding takes its weight, the settings' and the node's alike.

// An error: no beacon, or another than the one meant. A warning: the beacon goes out as meant,
// but something is doubtful. A note: nothing is amiss, or what is follows from a cause told above
// it; it is not counted.
enum class Weight { note, warning, error };

enum class OnAir {
  other_number,    // the number used differs from the number a person reads in the text
  other_value,     // a value the node refuses, or that pelmirad or the node reads as another
  no_beacon,       // no beacon goes out, or a beacon other than the one meant
  unmeant_frames,  // frames go on air that no beacon needs, at every cycle
  same_number,     // the number used is the number a person reads; only stray text follows it
  never_read,      // bytes or text that pelmirad never reads
  as_meant,        // a form the node reads as meant
  doubtful,        // the beacon goes out as meant, but a node, a channel or a later cycle may not
  exposed,         // nothing changes on air, but the password can be read
  password_out,    // the password would go out in clear: on air, or into pelmirad's journal
  informs,         // nothing is amiss: how pelmirad or the node reads a value
};

struct OnAirRow {
  OnAir on_air;
  Weight weight;
  std::string_view what;
};

inline constexpr OnAirRow kOnAir[] = {
    {OnAir::other_number, Weight::error,
     "the number used differs from the number a person reads in the text"},
    {OnAir::other_value, Weight::error,
     "a value the node refuses, or that pelmirad or the node reads as another"},
    {OnAir::no_beacon, Weight::error, "no beacon goes out, or a beacon other than the one meant"},
    {OnAir::unmeant_frames, Weight::error, "frames go on air at every cycle that no beacon needs"},
    {OnAir::same_number, Weight::warning,
     "the number used is the number a person reads, and only stray text follows it"},
    {OnAir::never_read, Weight::warning, "bytes or text that pelmirad never reads"},
    {OnAir::as_meant, Weight::warning, "a form the node reads as meant"},
    {OnAir::doubtful, Weight::warning,
     "the beacon goes out as meant, but a slow or busy node, a shared channel, a list of nobody "
     "yet or a later cycle may keep it off the air or change it"},
    {OnAir::exposed, Weight::warning, "nothing changes on air, but the password can be read"},
    {OnAir::password_out, Weight::error,
     "the password would go out in clear, on air or into pelmirad's journal"},
    {OnAir::informs, Weight::note, "nothing is amiss: how pelmirad or the node reads a value"},
};

constexpr Weight weight_of(OnAir on_air) {
  for (const OnAirRow& row : kOnAir) {
    if (row.on_air == on_air) return row.weight;
  }
  return Weight::error;
}
