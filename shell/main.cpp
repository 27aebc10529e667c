// The brazzly executable; see ShellProgram.h.

#include "shell/ShellProgram.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return brazzly::shell::ShellProgram::run(arguments);
}
