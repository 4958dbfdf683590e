// The reg tool's entry: its arguments as the command.
#include "platform/standin/reg_tool.h"

int main(int argc, char** argv) {
    return runRegTool(std::vector<std::string>(argv + 1, argv + argc));
}
