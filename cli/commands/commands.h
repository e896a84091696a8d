// zelk's commands, one file each: info, render, response and the default run (zelk without a
// command). Each adds its options to the parser and, when chosen, runs and presents what they ask
// for. What more than one of them shows or takes is here too.
#pragma once

#include "plot.h"
#include "plugin.h"
#include "response.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace cli {

class Command {
public:
    virtual ~Command() = default;
    // Whether the command line chose this command.
    virtual bool chosen() const = 0;
    // The command as the user types it ("zelk render"), for the word on its --help.
    virtual std::string name() const = 0;
    // Runs the command with the plug-in `plugin` names (pluginOrDefault), once its own options
    // are found right; answers the exit status.
    virtual int run(const std::string& plugin) = 0;
};

// Each adds its options to `app` (the command's own, and --plugin into `pluginPath`).
std::unique_ptr<Command> infoCommand(CLI::App& app, std::string& pluginPath);
std::unique_ptr<Command> renderCommand(CLI::App& app, std::string& pluginPath);
std::unique_ptr<Command> responseCommand(CLI::App& app, std::string& pluginPath);
// Chosen when no other command is.
std::unique_ptr<Command> defaultRun(CLI::App& app, std::string& pluginPath);

// zelk's --help laid out for a terminal `width` characters wide: the descriptions of options and
// commands wrapped in a column of their own, and no line wider.
std::shared_ptr<CLI::FormatterBase> helpFormatter(std::size_t width);

// The plug-in to load: Zelk by default; a bare name without a folder or an extension
// ("ZelkCurves") is looked for where Zelk is (beside zelk, installed with it, in ~/.vst).
std::string pluginOrDefault(const std::string& path);

// What render and response set after the program: --set NAME=VALUE (repeated) and --mode.
struct AdjustmentOptions {
    std::vector<std::string> settings;
    std::string mode;

    void add(CLI::App& command, const std::string& setHelp);
    // The settings read; one that is not NAME=VALUE is a UsageError.
    Adjustments adjustments() const;
};

// zelk and its version ("zelk 1.1.0"), as the coding history names it.
std::string software();

// A level in dB with its sign and two decimals, "-0.00" shown as "+0.00".
std::string levelText(double db);
// "Zelk v1.1.0 (Zelk.so), " followed by `rest`.
std::string plotTitle(const Effect& effect, const Plugin& plugin, const std::string& rest);
// Every program's curve relative to 1 kHz in one panel, with a legend of their names.
void plotPrograms(const std::string& path, const std::string& title,
                  const std::vector<ProgramResponse>& responses);

} // namespace cli
