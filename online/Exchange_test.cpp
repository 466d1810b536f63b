/*
 * Checks the text side of the exchange without a network: reading welcomes, reading
 * acknowledgements and choosing which reply a full inbox gives up. The inbox cases pair a starting
 * queue with the queue expected after one push, and one loop runs them all.
 */
#include "online/Exchange.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace talq {
namespace {

TEST(Welcome, WellFormedWelcomesAreRead)
{
    const Welcome plain = parseWelcome("ID 004200000017 12 1 3\n");
    EXPECT_EQ(plain.cardId, "004200000017");
    EXPECT_EQ(plain.acknowledged, 12u);
    EXPECT_EQ(plain.place, 1);
    EXPECT_EQ(plain.deaths, 3);
    EXPECT_EQ(plain.profileLine, "");
    // The acknowledged number is the largest a 64-bit unsigned value holds, and the profile line
    // must stop before "rest".
    const Welcome profiled = parseWelcome(
        "ID 123456789012 18446744073709551615 0 0\n5868 2 3 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0|Ada Lee\nrest");
    EXPECT_EQ(profiled.acknowledged, 18446744073709551615u);
    EXPECT_EQ(profiled.profileLine, "5868 2 3 0 0 0 8 0 -1 0 0 2049 0 0 0 0 0|Ada Lee");
}

TEST(Welcome, MalformedWelcomesAreRefused)
{
    // Each text breaks one rule, among them a card of 11 or 13 digits, a negative number for an
    // unsigned field, a place other than 0 or 1, no line feed, something between the last number
    // and the line feed, and a death count too large for an int.
    const std::vector<std::string> texts = {
        "",
        "OK 123456789012 0 0 0\n",
        "ID 12345678901 0 0 0\n",
        "ID 1234567890123 0 0 0\n",
        "ID 12345678901a 0 0 0\n",
        "ID 123456789012 0 0\n",
        "ID 123456789012 -1 0 0\n",
        "ID 123456789012 x 0 0\n",
        "ID 123456789012 0 2 0\n",
        "ID 123456789012 0 -1 0\n",
        "ID 123456789012 0 0 0",
        "ID 123456789012 0 0 0 \n",
        "ID 123456789012 0 0 0\r\n",
        "ID 123456789012 0 0 3000000000\n",
    };
    for (const std::string& text : texts) {
        try {
            parseWelcome(text);
            // Reached only if parseWelcome didn't throw; the loop then goes on to the other texts.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid TALQ session data") << text;
        }
    }
}

TEST(Reply, AcknowledgementIsTheSecondWord)
{
    EXPECT_EQ(replyAcknowledgement("OK 17 -1\nW 100 100 0 x"), 17u);
    EXPECT_EQ(replyAcknowledgement("OK 0"), 0u);
    EXPECT_FALSE(replyAcknowledgement("OK"));
    EXPECT_FALSE(replyAcknowledgement("OK -3 0"));
    EXPECT_FALSE(replyAcknowledgement("ok 3 0"));
    // Digits followed by a letter are no number, though the word starts with one.
    EXPECT_FALSE(replyAcknowledgement("OK 3x 0"));
    EXPECT_FALSE(replyAcknowledgement("OKAY 3 0"));
}

struct InboxCase {
    const char* name;
    std::vector<std::string> waiting;
    std::vector<std::string> expected; // after pushing "new"
};

TEST(Inbox, AFullInboxDropsTheOldestReplyWithoutResult)
{
    // Only a line starting with "R " makes a reply worth keeping; the "W" line doesn't.
    const std::string plain = "OK 1 -1\nW 100 100 0 w";
    const std::string result = "OK 2 -1\nR 2 BUY 1";
    auto many = [](const std::string& text, std::size_t count) { return std::vector<std::string>(count, text); };
    std::vector<std::string> numbered;
    // Distinct texts show which one went: "OK 0" is dropped and "OK 1" becomes the front.
    for (int i = 0; i < 64; ++i)
        numbered.push_back("OK " + std::to_string(i));
    std::vector<std::string> numberedAfter(numbered.begin() + 1, numbered.end());
    numberedAfter.push_back("new");

    std::vector<std::string> mixed = many(result, 64);
    // Slots 5 and 9 both lack a result, and the lower one must go while the older results in 0 to
    // 4 stay.
    mixed[5] = "OK"; // shorter than 3 characters
    mixed[9] = plain;
    std::vector<std::string> mixedAfter = mixed;
    mixedAfter.erase(mixedAfter.begin() + 5);
    mixedAfter.push_back("new");

    // With 63 waiting the push makes 64 and nothing is erased.
    std::vector<std::string> belowLimit = many(plain, 63);
    std::vector<std::string> belowAfter = belowLimit;
    belowAfter.push_back("new");
    // With no reply to give up, the inbox ends at 65.
    std::vector<std::string> allResults = many(result, 64);
    std::vector<std::string> allAfter = allResults;
    allAfter.push_back("new");

    const std::vector<InboxCase> cases = {
        {"below the limit", belowLimit, belowAfter},
        {"oldest resultless goes", numbered, numberedAfter},
        {"first resultless, not the oldest", mixed, mixedAfter},
        {"all carry results", allResults, allAfter},
    };
    for (const InboxCase& c : cases) {
        Session session;
        session.inbox.assign(c.waiting.begin(), c.waiting.end());
        pushReply(session, "new");
        EXPECT_EQ(std::vector<std::string>(session.inbox.begin(), session.inbox.end()), c.expected) << c.name;
        // The queue was filled directly, so the counter started at 0 and shows the single push,
        // whether or not a reply was erased.
        EXPECT_EQ(session.inboxCount.load(), 1) << c.name;
    }
}

} // namespace
} // namespace talq
