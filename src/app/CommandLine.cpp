/*
 * Finds the callback URL among the program's arguments by stepping over options and the values
 * that belong to them. The argc/argv form copies its strings into a list and runs the same scan.
 */
#include "app/CommandLine.h"

#include <array>

namespace velled {

namespace {

// Options of QGuiApplication and QApplication that take a value.
bool takesValue(QByteArray option)
{
    // Qt accepts one dash or two, so "--platform" is looked up as "-platform".
    if (option.startsWith("--"))
        option.remove(0, 1);
    static constexpr std::array kWithValue = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
        "-qwindowtitle", "-qwindowicon", "-display", "-geometry", "-title", "-name",
        "-style", "-stylesheet", "-session", "-qmljsdebugger", "-dialogs",
    };
    return std::any_of(kWithValue.begin(), kWithValue.end(), [&](const char* known) { return option == known; });
}

} // namespace

std::optional<QByteArray> callbackArgument(const QList<QByteArray>& arguments)
{
    // Entry 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments.at(i);
        if (argument == "--")
            return i + 1 < arguments.size() ? std::optional(arguments.at(i + 1)) : std::nullopt;
        if (argument.startsWith('-')) {
            // "-platform offscreen" skips two arguments, "-platform=offscreen" only one, as the
            // value is already inside.
            if (!argument.contains('=') && takesValue(argument))
                ++i;
            continue;
        }
        return argument;
    }
    return std::nullopt;
}

std::optional<QByteArray> callbackArgument(int argc, char** argv)
{
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return callbackArgument(arguments);
}

} // namespace velled
