#include "app/program_main.h"
#include "app/subcommands.h"

int main(int argc, char** argv) {
    if (argc > 1 && icondeck::IsSubcommandName(argv[1])) {
        return icondeck::RunSubcommand(argc - 1, argv + 1);
    }
    return icondeck::ProgramMain();
}
