#pragma once
// A line that holds every reply back while one instrument is slow: the
// simulator serves one request at a time (--one-at-a-time), and beside each
// prompt instrument of kTwoRegisters stands a late one of the same protocol
// with the same two registers (Modbus RTU 11, Modbus ASCII 12, "Zarn Link"
// 52). The late one takes 400 to 1,500 ms over each request (queued as
// late:MS faults), so every reply after it, the prompt one's too, comes late.
#include <random>
#include <string>

#include "sim-driver/simulator.h"
#include "sim-driver/two_registers.h"

inline std::string HeldRepliesLine()
{
    return std::string(kTwoRegisters) + R"(
instrument 11 group 1 protocol R
reg 11 0x102 111
reg 11 0x103 222
instrument 12 group 2 protocol A
reg 12 0x102 111
reg 12 0x103 222
instrument 52 group 0 protocol Z
zcmd 52 0x101 111 unit=none
zcmd 52 0x102 222 unit=none
)";
}

// The late instrument of HeldRepliesLine that speaks `protocol`.
inline int HeldRepliesLateAddress(char protocol) { return protocol == 'Z' ? 52 : protocol == 'A' ? 12 : 11; }

// Sets how long the late instrument of `protocol` takes over its next
// requests: the next one a time drawn from 400 to 1,500 ms, every later one
// another (until the next call). What an earlier call queued and no request
// took is dropped.
inline void HeldRepliesLateNext(SimProcess& sim, char protocol, std::mt19937& random)
{
    std::uniform_int_distribution<int> ms(400, 1500);
    const std::string address = std::to_string(HeldRepliesLateAddress(protocol));
    sim.must("clear " + address);
    sim.must("fault " + address + " late:" + std::to_string(ms(random)));
    sim.must("fault " + address + " late:" + std::to_string(ms(random)) + " count=0");
}
