// The reg tool's command, apart from its program's entry so that it can be run with any arguments.
#pragma once

#include <string>
#include <vector>

// Carries out one command line of the tool (the arguments after the program's name) and gives
// the program's exit code: 0 on success, 1 on failure.
int runRegTool(const std::vector<std::string>& arguments);
