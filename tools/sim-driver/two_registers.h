#pragma once
// A line of three instruments with two registers each, for reading in turn:
// Modbus RTU ('R', instrument 1), Modbus ASCII ('A', instrument 2) and "Zarn
// Link" ('Z', instrument 50); 102H reads 111 and 103H 222 (the "Zarn Link"
// commands 101H and 102H). A reply names neither its register nor its
// command, so an answer taken for the wrong request shows the other value.

inline const char* const kTwoRegisters = R"(
instrument 1 group 1 protocol R
reg 1 0x102 111
reg 1 0x103 222
instrument 2 group 2 protocol A
reg 2 0x102 111
reg 2 0x103 222
instrument 50 group 0 protocol Z
zcmd 50 0x101 111 unit=none
zcmd 50 0x102 222 unit=none
)";

// The instrument of kTwoRegisters that speaks `protocol`.
inline int TwoRegistersAddress(char protocol) { return protocol == 'Z' ? 50 : protocol == 'A' ? 2 : 1; }
