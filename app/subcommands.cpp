/*
 * Recognises the subcommand names and passes the arguments on unchanged to the matching command.
 * The names stand in both functions, so a new subcommand has to be added to each.
 */
#include "app/subcommands.h"

#include <string_view>

#include "app/convert_command.h"
#include "app/export_command.h"
#include "app/import_command.h"
#include "app/subcommand_support.h"

namespace icondeck {

bool IsSubcommandName(const char* name) {
    const std::string_view n = name;
    return n == "convert" || n == "export" || n == "import";
}

int RunSubcommand(int argc, char** argv) {
    const std::string_view name = argv[0];
    if (name == "convert") return ConvertCommand(argc, argv);
    if (name == "export") return ExportCommand(argc, argv);
    if (name == "import") return ImportCommand(argc, argv);
    // Reached only with a name that IsSubcommandName would also reject.
    return subcommand::kUsageError;
}

}  // namespace icondeck
