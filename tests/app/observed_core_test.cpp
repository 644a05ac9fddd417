/*
 * Tests ObservedCore::note, which takes one line of the core's log and returns what to log.
 * Ordinary lines come back unchanged. A request to the check address records its node's index in
 * checkNode. Observatory ping failures become one message naming the node, and a repeated failure
 * of the same node returns nothing.
 */
#include "app/observed_core.h"

#include <gtest/gtest.h>

namespace {

// List order gives each node its tag: the first is node-0 and the second node-1.
ObservedCore coreWithNodes(const QStringList& names)
{
    ObservedCore core;
    for (const QString& name : names) {
        VlessProfile node;
        node.name = name;
        core.nodes.append(node);
    }
    return core;
}

// What the session learns from the core's lines, without a core or a session: the node
// that carried the check request, and each node's failures said once.
TEST(ObservedCore, TheCheckRequestNamesItsNodeAndOtherRequestsDoNot)
{
    ObservedCore core = coreWithNodes({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const QString other =
        QStringLiteral("from 127.0.0.1:5000 accepted tcp:example.com:443 [http-in -> node-0]");
    EXPECT_EQ(core.note(other), other);
    EXPECT_FALSE(core.checkNode.has_value());
    const QString check =
        QStringLiteral("from 127.0.0.1:5001 accepted tcp:www.gstatic.com:443 [http-in -> node-1]");
    EXPECT_EQ(core.note(check), check) << "the line itself still goes to the log";
    EXPECT_EQ(core.checkNode, 1);
}

TEST(ObservedCore, ANodesFailuresAreOneLineUntilItHasBeenQuiet)
{
    ObservedCore core = coreWithNodes({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    const QString failure = QStringLiteral("app/observatory: error ping auto-latency with node-1: timeout");
    const std::optional<QString> first = core.note(failure);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->contains(QStringLiteral("Beta"))) << first->toStdString();
    EXPECT_TRUE(first->contains(QStringLiteral("timeout"))) << first->toStdString();
    // Suppression is kept per node, so node-0's failure below is still reported.
    EXPECT_FALSE(core.note(failure).has_value()) << "a repeated failure is not said again at once";
    const std::optional<QString> otherNode =
        core.note(QStringLiteral("app/observatory: error ping auto-latency with node-0: refused"));
    ASSERT_TRUE(otherNode.has_value());
    EXPECT_TRUE(otherNode->contains(QStringLiteral("Alpha")));
    // A node the configuration does not have is named by its tag.
    const std::optional<QString> unknown =
        core.note(QStringLiteral("app/observatory: error ping auto-latency with node-7: refused"));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->contains(QStringLiteral("node-7")));
}

} // namespace
