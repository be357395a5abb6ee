#pragma once

struct Console;
struct station_settings;
class Socket;

// Has the node transmit `station_list` as one UI frame on MHPORT to UI, via DIGI unless it is
// "NULL", and echoes both lines on the console.
void send_beacon(const char* station_list, const station_settings& settings, Socket& link,
                 Console& console);
