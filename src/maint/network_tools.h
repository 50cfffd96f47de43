// Outside programs run by the network functions (QvfPing, QvfExecWaitEnd).
#pragma once

#include <string>
#include <vector>

// The arguments a Windows program would see for this command line.
std::vector<std::string> SplitCommandLine(const std::string& line);
