// zelk: a command-line host for plug-ins of the 2.4 interface. It shows what a plug-in is,
// renders audio files through it and measures and draws its frequency response. Each command is
// in a file of its own under commands/; here they are put on one parser and the chosen one runs.
#include "commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"zelk: renders audio files through a plug-in of the 2.4 interface (by default "
                 "the Zelk phono equalizer) and measures and draws its response. Without a "
                 "command, renders a built-in test signal and plots the response at five rates.",
                 "zelk"};
    app.set_version_flag("--version", std::string(ZELK_VERSION));
    app.require_subcommand(0, 1);
    std::string pluginPath;
    std::vector<std::unique_ptr<cli::Command>> commands;
    commands.push_back(cli::infoCommand(app, pluginPath));
    commands.push_back(cli::renderCommand(app, pluginPath));
    commands.push_back(cli::responseCommand(app, pluginPath));
    commands.push_back(cli::defaultRun(app, pluginPath));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    try {
        for (const auto& command : commands) {
            if (command->chosen()) {
                return command->run(cli::pluginOrDefault(pluginPath));
            }
        }
        return 0;
    } catch (const cli::UserError& error) {
        std::fprintf(stderr, "zelk: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelk: unexpected failure: %s\n", error.what());
        return 2;
    }
}
