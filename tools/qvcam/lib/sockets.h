// Thin POSIX socket helpers for the emulator's front end.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvcam::detail {

// Parses a dotted IPv4 address of 127.0.0.0/8, or of 169.254.0.0/16 inside a
// network namespace made with "ip netns" (a veth end a test made); false for
// anything else, so that the emulator can never bind a real interface.
bool LoopbackAddress(const std::string& text, in_addr* out);

// A bound socket (TCP listening with backlog, or UDP); -1 on failure.
// *port is the port asked for (0: any) and receives the one bound.
int BindSocket(in_addr address, uint16_t* port, int type);

// A TCP connection from the camera's address to address:port; -1 on failure.
int ConnectTo(in_addr from, in_addr address, uint16_t port);

// Writes everything (no SIGPIPE); false when the socket failed.
bool SendAll(int fd, const char* data, size_t length);

bool PeerOf(int fd, sockaddr_in* out);
void CloseFd(int& fd);

}  // namespace qvcam::detail
