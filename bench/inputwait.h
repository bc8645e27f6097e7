#pragma once

#include <optional>

class WindowReceiver;
struct OptionSet;

// How long the window makes the user's input wait while it first handles every datagram that
// had reached its socket: a Stop clicked during a flood beyond what the window handles, so that
// the receive buffer is full when the button goes down and again when it comes up.

inline constexpr char InputWaitTitle[] = "wait before an input";

// Prints every try; returns the longest wait with the receive buffer a privileged process gets,
// and nothing where this process has no such privilege.
std::optional<double> inputWait(WindowReceiver &window, const OptionSet &options, int tries);
