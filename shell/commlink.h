#pragma once
// The serial line's opening and loss. Both drive what the main menu shows
// of it (the lamp, the logging timer, the shared error line), and the
// screens that reopen the port (set-up, search, configuration) call them.
#include <QString>

class Timer;

namespace modZarn {

// Opens (or reopens) the serial port with the given settings text and the
// port number of the system settings. Failed is True unless the port opened.
void InitComm(const QString& settings, bool& Failed);

// The opened port's device has gone (an adapter pulled out): communications
// are disabled as after a failed opening (flag, lamp, logging timer), the
// shared error line says so, and the same device is tried again once a
// second by ReopenTimer().
void CommLost();
// One try at reopening a lost port, at most once a second by the program's
// clock. On success everything is as after a successful opening and the
// error line no longer tells of the loss.
void ReopenLostPort();
// The timer (1000 ms) that runs ReopenLostPort() while the port is lost.
Timer& ReopenTimer();

} // namespace modZarn
