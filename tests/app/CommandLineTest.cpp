/*
 * Checks that callbackArgument finds the link in the raw argument list, past the program name and
 * Qt's options with their values, and gives nullopt when nothing else is left.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using namespace velled;

TEST(CommandLine, FindsTheUrlAmongQtOptions)
{
    struct Case {
        const char* name;
        QList<QByteArray> arguments;
        std::optional<QByteArray> url;
    };
    // "offscreen" and "fusion" are skipped as values of the options before them, while
    // -platform=xcb and -reverse use up no further argument. What is found need not look like a
    // link: after "--" even "-x" is returned.
    const Case cases[] = {
        {"no arguments", {"velled"}, std::nullopt},
        {"only the URL", {"velled", "velled://oauth/notion?state=s"}, QByteArray("velled://oauth/notion?state=s")},
        {"after a Qt option with a value", {"velled", "-platform", "offscreen", "velled://x"}, QByteArray("velled://x")},
        {"after a double-dash option with a value", {"velled", "--style", "fusion", "velled://x"}, QByteArray("velled://x")},
        {"an option with its value attached", {"velled", "-platform=xcb", "velled://x"}, QByteArray("velled://x")},
        {"after a flag", {"velled", "-reverse", "velled://x"}, QByteArray("velled://x")},
        {"a value that looks like an option after --", {"velled", "--", "-x"}, QByteArray("-x")},
        {"options only", {"velled", "-platform", "offscreen"}, std::nullopt},
        {"raw bytes are kept", {"velled", "velled://\xff"}, QByteArray("velled://\xff")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callbackArgument(c.arguments), c.url);
    }
}
