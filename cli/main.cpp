// zelk: a command-line host for plug-ins of the 2.4 interface. It shows what a plug-in is,
// renders audio files through it and measures and draws its frequency response. Each command is
// in a file of its own under commands/; here they are put on one parser, the chosen one runs and
// what goes wrong becomes a message and an exit status.
#include "commands.h"
#include "text.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include <unistd.h>

namespace {

// A command line that is wrong in itself: the message, and where the right one is told.
int usageError(const char* message, const std::string& command) {
    std::fprintf(stderr, "zelk: %s\nzelk: run %s --help for its options\n", message,
                 command.c_str());
    return cli::kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"zelk: renders audio files through a plug-in of the 2.4 interface (by default " +
                     cli::defaultPluginName() +
                     ") and measures and draws its response. Without a command, renders a "
                     "built-in test signal and plots the response at five rates.",
                 "zelk"};
    // Before the commands, which take the program's formatter.
    app.formatter(cli::helpFormatter(cli::terminalWidth(STDOUT_FILENO)));
    app.set_version_flag("--version", std::string(ZELK_VERSION));
    app.require_subcommand(0, 1);
    std::string pluginPath;
    std::vector<std::unique_ptr<cli::Command>> commands;
    commands.push_back(cli::infoCommand(app, pluginPath));
    commands.push_back(cli::renderCommand(app, pluginPath));
    commands.push_back(cli::responseCommand(app, pluginPath));
    commands.push_back(cli::defaultRun(app, pluginPath)); // when no other is chosen
    const auto chosen = [&]() -> cli::Command* {
        for (const auto& command : commands) {
            if (command->chosen()) {
                return command.get();
            }
        }
        return commands.back().get();
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end the parse too, with status 0.
        return error.get_exit_code() == 0 ? app.exit(error)
                                          : usageError(error.what(), chosen()->name());
    }

    cli::Command* command = chosen();
    try {
        return command->run(pluginPath);
    } catch (const cli::UsageError& error) {
        return usageError(error.what(), command->name());
    } catch (const cli::UserError& error) {
        std::fprintf(stderr, "zelk: %s\n", error.what());
        return cli::kExitFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelk: unexpected failure: %s\n", error.what());
        return cli::kExitFailure;
    }
}
