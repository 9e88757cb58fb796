// velmo-host: loads the Velmo module the way a host does and drives it from the command line.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Describe.h"
#include "Render.h"
#include "editor_command.h"

namespace {

struct Subcommand {
  const char* name;
  const char* summary;
  int (*run)(const std::vector<std::string>& args);
};

// One entry per subcommand; each lives in its own file with its own help text.
const Subcommand kSubcommands[] = {
    {"describe", "print what the module describes about itself (--json for programs)", host::RunDescribe},
    {"render", "run an audio file, or the embedded test signal, through an instance", host::RunRender},
    {"editor", "open an instance's editor in a window, or write a screenshot of it", host::RunEditor},
};

void PrintUsage(std::ostream& out) {
  out << "usage: velmo-host COMMAND [options]\n\ncommands:\n";
  for (const Subcommand& subcommand : kSubcommands)
    out << "  " << subcommand.name << std::string(12 - std::strlen(subcommand.name), ' ')
        << subcommand.summary << "\n";
  out << "\nvelmo-host COMMAND --help describes a command's options.\n";
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(std::cerr);
    return host::kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    PrintUsage(std::cout);
    return 0;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const Subcommand& subcommand : kSubcommands) {
    if (command == subcommand.name)
      return subcommand.run(args);
  }
  std::cerr << "velmo-host: unknown command '" << command << "'\n\n";
  PrintUsage(std::cerr);
  return host::kExitUsage;
}
