#pragma once

#include <QString>
#include <QtGlobal>

class WindowReceiver;
struct OptionSet;

// The share of a core the window takes at the steady rates a receiver meets every day, beside
// the minimal receiver and rsyslog (imudp into omfile) at the same rates in the same run.

inline constexpr char EverydayTitle[] = "everyday rates";

struct EverydayOptions
{
    double seconds = 10; // of sending at each rate
    QString folder;      // for the log files
    // Where rsyslog is installed, or Debian's package and its libraries are unpacked (dpkg -x).
    QString rsyslogRoot;
    qint64 xServerPid = 0; // the X server the window is shown on; 0 when offscreen
};

void everydayRates(WindowReceiver &window, const OptionSet &options,
                   const EverydayOptions &everyday);

// A private X server (Xvfb) on a display of its own, for the window to be shown on; the
// environment is set for the application to connect to it. Ends with the object.
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool start();
    qint64 pid() const { return serverPid; }

private:
    qint64 serverPid = 0;
};
