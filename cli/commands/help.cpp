// zelk's --help laid out for the terminal: the descriptions of options and commands wrapped in
// a column of their own, and no line wider than the terminal.
#include "commands.h"
#include "text.h"

#include <sstream>

namespace cli {

namespace {

class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(std::size_t columns)
        : width(columns) {
        column_width(std::min<std::size_t>(30, width / 3));
    }

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        // What is still wider (a long option name with its choices) breaks where it can.
        return wrapped(CLI::Formatter::make_help(app, std::move(name), mode), width, 8);
    }

    std::string make_description(const CLI::App* app) const override {
        return wrapped(CLI::Formatter::make_description(app), width);
    }

    // format_help indents each line of a description to the column.
    std::string make_option_desc(const CLI::Option* option) const override {
        return wrapped(option->get_description(), width - get_column_width());
    }

    std::string make_subcommand(const CLI::App* command) const override {
        std::stringstream out;
        CLI::detail::format_help(out, command->get_display_name(true),
                                 wrapped(command->get_description(), width - get_column_width()),
                                 get_column_width());
        return out.str();
    }

private:
    std::size_t width;
};

} // namespace

std::shared_ptr<CLI::FormatterBase> helpFormatter(std::size_t width) {
    return std::make_shared<HelpFormatter>(width);
}

} // namespace cli
