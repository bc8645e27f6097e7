#pragma once

#include <string>

class WindowReceiver;
struct OptionSet;

inline const std::string DatagramPathTitle = "datagram path";

// Sends a fixed number of numbered datagrams through the real window, a round at a time, each
// round sent whole before the window reads any of it, and prints the receiving thread's CPU
// per datagram. Made for instruction counts: under callgrind, with collection switched on only
// within the endpoint's deliveries (scripts/path-cost), the sending is left out and the count
// is the same from run to run, however loaded the machine.
void datagramPath(WindowReceiver &window, const OptionSet &options, int datagrams);
