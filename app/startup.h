#pragma once

namespace modZarn {

// The program's start: second-copy question, edition, settings and
// definition files, serial port, logging texts, main menu, command line.
void main();

} // namespace modZarn
