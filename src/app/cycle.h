#pragma once

struct Console;
struct station_settings;
class SystemInterface;

// Banner and settings. Returns 0 when the cycles may start.
int start_up(station_settings& settings, Console& console);

// One turn of the endless loop: a beacon cycle, "Sleeping..." and the pause of SLEEPPERIOD; a
// failed cycle with no pause waits as long as the time script of a cycle.
void beacon_cycle(const station_settings& settings, SystemInterface& system, Console& console);
