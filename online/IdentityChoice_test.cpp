/*
 * Runs chooseTraveller and readLegacySession on real files in a temporary folder, with scripted
 * answers in place of dialogs. ScriptedDialogs hands out the function objects, takes answers from
 * its queues and logs what was asked in `shown`. Comparing that log as a whole proves both the
 * order of the dialogs and that no other one appeared. The IdentityChoice fixture gives each test
 * a fresh folder, an empty identity and a script whose defaults cancel, so a test sets just the
 * answers it needs.
 */
#include "online/IdentityChoice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talq {
namespace {

namespace fs = std::filesystem;

// The shortest text that passes as a secret: exactly 64 characters, all lower-case hexadecimal.
const std::string secretHex(64, 'a');

// Dialogs that answer from a script and record what they were asked.
struct ScriptedDialogs {
    // Used from the front, one per message box; once the queue is empty the answer is
    // dialogCancel.
    std::deque<int> boxAnswers;
    // Given to each task dialog without being used up. A negative value plays a dialog that could
    // not be shown.
    int taskAnswer = dialogCancel;
    // Shared by the open and save dialogs; with none left the path is empty, which means
    // cancelled.
    std::deque<fs::path> fileAnswers;
    std::string plainLegacy;        // what the unprotect layer hands back; empty: cannot read
    std::vector<std::string> shown; // "box:<caption>", "task", "open:<title>", "save:<title>"
    std::vector<MessageBoxRequest> boxes;
    std::vector<FileDialogRequest> files;
    int unprotectCalls = 0;

    // The function objects hold a pointer to this script, so it must stay alive, and in place, for
    // as long as they are used.
    IdentityDialogs dialogs()
    {
        IdentityDialogs d;
        d.messageBox = [this](NativeWindow*, const MessageBoxRequest& r) {
            shown.push_back("box:" + r.caption);
            boxes.push_back(r);
            // The answer is copied out before pop_front, which destroys the queue's front element.
            int answer = boxAnswers.empty() ? dialogCancel : boxAnswers.front();
            if (!boxAnswers.empty())
                boxAnswers.pop_front();
            return answer;
        };
        d.taskDialog = [this](NativeWindow*, const TaskDialogRequest&) {
            shown.push_back("task");
            return taskAnswer;
        };
        // One function serves both dialogs. The log's prefix comes from the request's save flag,
        // so it shows which kind of request was built.
        auto file = [this](NativeWindow*, const FileDialogRequest& r) {
            shown.push_back((r.save ? "save:" : "open:") + r.title);
            files.push_back(r);
            fs::path answer = fileAnswers.empty() ? fs::path() : fileAnswers.front();
            if (!fileAnswers.empty())
                fileAnswers.pop_front();
            return answer;
        };
        d.openFile = file;
        d.saveFile = file;
        d.unprotect = [this](std::span<const std::uint8_t>, std::string& plain) {
            ++unprotectCalls;
            // The output is assigned before the result is known, so with an empty plainLegacy the
            // caller gets an empty text together with false.
            plain = plainLegacy;
            return !plainLegacy.empty();
        };
        return d;
    }
};

class IdentityChoice : public ::testing::Test {
protected:
    fs::path folder;
    TravellerKey identity;
    ScriptedDialogs script;

    void SetUp() override
    {
        // The process id keeps parallel runs apart and the test name keeps the tests of one run
        // apart.
        folder = fs::temp_directory_path() / ("talq-identity-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left; an old
        // Traveller.dat or Converted file would change the path taken.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    void writeFile(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the code under test opens it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // A valid key file at `name`.
    fs::path makeKey(const std::string& name)
    {
        // A separate key object is used, so the fixture's own identity stays empty until choose()
        // fills it.
        TravellerKey key;
        key.generateKey();
        key.writeKeyFile(folder / name);
        return folder / name;
    }
    // A null owner is enough here because the scripted dialogs ignore that argument.
    bool choose() { return chooseTraveller(identity, nullptr, folder, script.dialogs()); }
    std::string chooseError()
    {
        // Gives the exception's text, or "no error" when the choice returned normally, whether
        // with true or false. A test can then compare one string.
        try {
            choose();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
};

// The bullet is written as its three UTF-8 bytes, so the comparison checks the encoding as well as
// the words.
const std::string saveTitle = "save:Save a new private character key  \xE2\x80\xA2  Keep a backup";
const std::string openTitle = "open:Choose your Traveller";
const std::string replaceCaption = "box:TALQ  /  Replace Traveller key";
const std::string moveCaption = "box:TALQ  /  Traveller";

TEST(IdentityTexts, DialogsCarryTheirTexts)
{
    MessageBoxRequest replace = replaceKeyConfirmation();
    EXPECT_EQ(replace.caption, "TALQ  /  Replace Traveller key");
    EXPECT_EQ(replace.text, "Save a replacement key? Once the server accepts it, all old copies will stop working.");
    EXPECT_EQ(replace.buttons, DialogButtons::OkCancel);
    EXPECT_EQ(replace.icon, DialogIcon::Warning);

    MessageBoxRequest move = legacyMoveOffer();
    EXPECT_EQ(move.caption, "TALQ  /  Traveller");
    EXPECT_EQ(move.text,
              "Move this PC\xE2\x80\x99s Traveller to a portable key?\n"
              "Save it privately. Anyone with a copy can play as you.");
    EXPECT_EQ(move.buttons, DialogButtons::YesNo);
    EXPECT_EQ(move.icon, DialogIcon::Question);

    TaskDialogRequest choice = travellerChoice();
    EXPECT_EQ(choice.windowTitle, "TALQ");
    EXPECT_EQ(choice.mainInstruction, "Your Traveller");
    EXPECT_EQ(choice.content,
              "Your key is your only way back. Keep a private backup. Anyone with a copy can use your Traveller.");
    // The ids are compared with plain numbers instead of the header's constants, so a changed
    // constant shows up here. The icon resource and the default button both have the value 101 but
    // are separate settings.
    EXPECT_EQ(choice.iconResource, 101);
    EXPECT_EQ(choice.defaultButton, 101);
    // An assertion that stops the test, because the next lines index both links.
    ASSERT_EQ(choice.links.size(), 2u);
    EXPECT_EQ(choice.links[0].id, 101);
    EXPECT_EQ(choice.links[0].text, "Open Traveller key\nContinue with a .talqkey file");
    EXPECT_EQ(choice.links[1].id, 102);
    EXPECT_EQ(choice.links[1].text, "Create a Traveller\nSave a new private key and choose your appearance");

    // Both modes share filter and extension and differ in the proposed name; the titles are
    // checked through saveTitle and openTitle in the tests below.
    for (bool save : {false, true}) {
        FileDialogRequest file = keyFileDialog(save);
        EXPECT_EQ(file.filterName, "TALQ character key");
        EXPECT_EQ(file.filterPattern, "*.talqkey");
        EXPECT_EQ(file.defaultExtension, "talqkey");
        EXPECT_EQ(file.proposedName, save ? "Traveller.talqkey" : "");
    }
}

// With a key path set and no replacement requested, the choice returns right after openKey.
TEST_F(IdentityChoice, KeyOnTheCommandLineOpensWithoutAnyDialog)
{
    identity.keyPath = makeKey("me.talqkey");
    EXPECT_TRUE(choose());
    EXPECT_TRUE(identity.key);
    EXPECT_TRUE(script.shown.empty());
    EXPECT_FALSE(identity.replacement);
}

// The failure comes from openKey, ahead of the first dialog, so the log stays empty.
TEST_F(IdentityChoice, InvalidKeyFileOnTheCommandLineIsThrown)
{
    writeFile("bad.talqkey", "TALQ-TRAVELLER/2\nnot a key");
    identity.keyPath = folder / "bad.talqkey";
    EXPECT_EQ(chooseError(), "Invalid TALQ character key.");
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(IdentityChoice, ReplacementConfirmedAndSavedBecomesThePendingKey)
{
    identity.keyPath = makeKey("me.talqkey");
    identity.replaceRequested = true;
    script.boxAnswers = {dialogOk};
    // The name must be new: writeKeyFile refuses a file that exists.
    script.fileAnswers = {folder / "new.talqkey"};
    EXPECT_TRUE(choose());
    EXPECT_EQ(script.shown, (std::vector<std::string>{replaceCaption, saveTitle}));
    ASSERT_TRUE(identity.replacement);
    EXPECT_EQ(fs::file_size(folder / "new.talqkey"), keyFileSize);
    // The replacement is a different key, and it waits beside the current one: the identity still
    // has its own public key and its old path.
    EXPECT_NE(identity.replacement->publicKeyHex(), identity.publicKeyHex());
    EXPECT_EQ(identity.keyPath, folder / "me.talqkey");
}

TEST_F(IdentityChoice, ReplacementRefusedOrNotSavedClosesWithoutTouchingTheKey)
{
    // `answer` is what the message box returns, and `shown` is the full log expected for that row.
    struct Case {
        int answer;
        bool savePath;
        std::vector<std::string> shown;
    };
    // The first two rows end at the message box. The third agrees to it, reaches the save dialog
    // and gets an empty path, because no file answer was queued.
    const Case cases[] = {
        {dialogCancel, true, {replaceCaption}},
        {0, true, {replaceCaption}}, // the box could not be shown
        {dialogOk, false, {replaceCaption, saveTitle}},
    };
    const fs::path key = makeKey("me.talqkey");
    std::ifstream in(key, std::ios::binary);
    // The whole key file is kept here, to be compared byte for byte after all the cases have run.
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    for (const Case& c : cases) {
        // Each case needs its own identity and script, or the state left by one would carry into
        // the next.
        TravellerKey fresh;
        fresh.keyPath = key;
        fresh.replaceRequested = true;
        ScriptedDialogs s;
        s.boxAnswers = {c.answer};
        if (c.savePath)
            s.fileAnswers = {fs::path()};
        EXPECT_FALSE(chooseTraveller(fresh, nullptr, folder, s.dialogs()));
        EXPECT_EQ(s.shown, c.shown);
        EXPECT_FALSE(fresh.replacement);
    }
    std::ifstream again(key, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
}

TEST_F(IdentityChoice, ReplacementOverAnExistingFileIsRefusedAndNothingIsPending)
{
    identity.keyPath = makeKey("me.talqkey");
    identity.replaceRequested = true;
    script.boxAnswers = {dialogOk};
    // The player picks the file of the key in use. The write throws before the replacement is
    // installed, so the pointer stays null.
    script.fileAnswers = {folder / "me.talqkey"};
    EXPECT_EQ(chooseError(), "Choose a new key filename. Existing keys are never overwritten.");
    EXPECT_FALSE(identity.replacement);
}

TEST_F(IdentityChoice, CancelledChoiceClosesAndAnUnshownOneFails)
{
    // Cancel is an answer that matches neither link, so the choice ends with false and no key is
    // loaded.
    script.taskAnswer = dialogCancel;
    EXPECT_FALSE(choose());
    EXPECT_EQ(script.shown, std::vector<std::string>{"task"});
    EXPECT_FALSE(identity.key);

    ScriptedDialogs broken;
    // A negative result means that there was no dialog to answer, which has to be told apart from
    // a cancel.
    broken.taskAnswer = -1;
    EXPECT_THROW(
        {
            try {
                // The inner handler checks the text and throws again, so that EXPECT_THROW can
                // check the type.
                chooseTraveller(identity, nullptr, folder, broken.dialogs());
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Cannot open Traveller choices.");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(IdentityChoice, CreateSavesANewKeyFile)
{
    script.taskAnswer = createTravellerButton;
    script.fileAnswers = {folder / "Traveller.talqkey"};
    EXPECT_TRUE(choose());
    EXPECT_EQ(script.shown, (std::vector<std::string>{"task", saveTitle}));
    ASSERT_EQ(script.files.size(), 1u);
    EXPECT_EQ(script.files[0].proposedName, "Traveller.talqkey");
    EXPECT_EQ(identity.keyPath, folder / "Traveller.talqkey");
    // Opening the file with a second object proves that the key on file is the one held in memory,
    // not just that a file was written.
    TravellerKey reopened;
    reopened.openKey(folder / "Traveller.talqkey");
    EXPECT_EQ(reopened.publicKeyHex(), identity.publicKeyHex());
}

TEST_F(IdentityChoice, CreateOverAnExistingFileFailsAndCancelCloses)
{
    makeKey("taken.talqkey");
    script.taskAnswer = createTravellerButton;
    script.fileAnswers = {folder / "taken.talqkey"};
    EXPECT_EQ(chooseError(), "Choose a new key filename. Existing keys are never overwritten.");

    // No file answer is scripted, so the save dialog returns an empty path. createKey then stops
    // before it generates anything, which is why the key stays unset.
    ScriptedDialogs cancelled;
    cancelled.taskAnswer = createTravellerButton;
    TravellerKey fresh;
    EXPECT_FALSE(chooseTraveller(fresh, nullptr, folder, cancelled.dialogs()));
    EXPECT_FALSE(fresh.key);
}

TEST_F(IdentityChoice, OpenExistingKey)
{
    const fs::path key = makeKey("mine.talqkey");
    script.taskAnswer = openTravellerKeyButton;
    script.fileAnswers = {key};
    EXPECT_TRUE(choose());
    EXPECT_EQ(script.shown, (std::vector<std::string>{"task", openTitle}));
    EXPECT_EQ(identity.keyPath, key);
    EXPECT_TRUE(identity.key);

    // The same link with the file dialog cancelled: the choice ends with false instead of showing
    // the task dialog again.
    ScriptedDialogs cancelled;
    cancelled.taskAnswer = openTravellerKeyButton;
    TravellerKey fresh;
    EXPECT_FALSE(chooseTraveller(fresh, nullptr, folder, cancelled.dialogs()));
}

TEST_F(IdentityChoice, OpenedFileThatIsNoKeyIsThrown)
{
    // The name has the right extension, so the refusal must come from the content. The text is the
    // same as for a bad file on the command line.
    writeFile("junk.talqkey", std::string(121, 'x'));
    script.taskAnswer = openTravellerKeyButton;
    script.fileAnswers = {folder / "junk.talqkey"};
    EXPECT_EQ(chooseError(), "Invalid TALQ character key.");
}

TEST_F(IdentityChoice, LegacyMoveOfferedOnlyUntilConverted)
{
    writeFile("Traveller.dat", "protected");
    // No is not the end of the choice: the task dialog follows, and its default answer cancels.
    script.boxAnswers = {dialogNo};
    EXPECT_FALSE(choose());
    EXPECT_EQ(script.shown, (std::vector<std::string>{moveCaption, "task"}));
    EXPECT_EQ(script.boxes[0].text, legacyMoveOffer().text);

    // The marker's presence is what counts, so an empty file will do. Traveller.dat is still
    // there, yet the offer is not made again.
    writeFile("Converted", "");
    ScriptedDialogs after;
    TravellerKey fresh;
    EXPECT_FALSE(chooseTraveller(fresh, nullptr, folder, after.dialogs()));
    EXPECT_EQ(after.shown, std::vector<std::string>{"task"});
}

TEST_F(IdentityChoice, AFailedExistenceTestOfTheLegacyFileNamesExists)
{
    // A link to itself cannot be resolved: neither present nor absent.
    std::filesystem::create_symlink(folder / "Traveller.dat", folder / "Traveller.dat");
    const std::string text = chooseError();
    // rfind with position 0 is a prefix test. The text comes from the failed existence check,
    // which throws instead of taking the file as absent, so no dialog appears.
    EXPECT_EQ(text.rfind("exists: ", 0), 0u) << text;
    EXPECT_NE(text.find("Traveller.dat"), std::string::npos) << text;
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(IdentityChoice, AcceptedLegacyMoveGoesStraightToTheSaveDialog)
{
    writeFile("Traveller.dat", "protected");
    script.boxAnswers = {dialogYes};
    script.plainLegacy = secretHex + "\n123456789012";
    script.fileAnswers = {folder / "moved.talqkey"};
    EXPECT_TRUE(choose());
    // There is no "task" entry: a session that was read skips the open-or-create choice and leads
    // straight to the new key.
    EXPECT_EQ(script.shown, (std::vector<std::string>{moveCaption, saveTitle}));
    EXPECT_EQ(identity.legacySecret, secretHex);
    EXPECT_EQ(identity.legacyCardId, "123456789012");
    EXPECT_EQ(identity.legacyPath, folder / "Traveller.dat");
    EXPECT_TRUE(fs::exists(folder / "moved.talqkey"));
}

TEST_F(IdentityChoice, CancelledSaveAfterLegacyMoveCloses)
{
    writeFile("Traveller.dat", "protected");
    script.boxAnswers = {dialogYes};
    script.plainLegacy = secretHex + "\n123456789012";
    // No file answer is queued, so the save dialog is cancelled and no key is generated, although
    // the legacy session was read.
    EXPECT_FALSE(choose());
    EXPECT_EQ(script.shown, (std::vector<std::string>{moveCaption, saveTitle}));
    EXPECT_FALSE(identity.key);
}

TEST_F(IdentityChoice, UnreadableLegacyIdentityFailsWithSessionDataText)
{
    // As on this platform, whose protection layer cannot read the file.
    writeFile("Traveller.dat", "protected");
    // Yes is answered but plainLegacy stays empty, so the scripted unprotect returns false.
    script.boxAnswers = {dialogYes};
    try {
        choose();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid TALQ session data");
    }
    EXPECT_EQ(script.unprotectCalls, 1);
    EXPECT_EQ(script.shown, std::vector<std::string>{moveCaption});
    // The path is filled in after the last check, so a refused session leaves it empty.
    EXPECT_TRUE(identity.legacyPath.empty());
}

TEST_F(IdentityChoice, LegacyFileRules)
{
    // `bytes` is the file's content and `plain` what unprotecting it gives. `secret` and `cardId`
    // are the expected fields, compared in the valid rows.
    struct Case {
        std::string bytes;
        std::string plain;
        bool valid;
        std::string secret;
        std::string cardId;
    };
    // The rows sit on both sides of each limit: 63 and 65 characters around the 64 of a secret,
    // and 65536 and 65537 bytes around the file limit. The rows ending in "A" and "g" have the
    // right length, so the alphabet check alone refuses them.
    const Case cases[] = {
        {"p", secretHex + "\n123456789012", true, secretHex, "123456789012"},
        {"p", secretHex + "\r\n123456789012\r\n", true, secretHex, "123456789012"},
        {"p", secretHex + "\n", true, "", ""}, // no card ID: nothing to prove
        {"p", secretHex, true, "", ""},
        {"p", std::string(63, 'a') + "\n1", false, "", ""},
        {"p", std::string(65, 'a') + "\n1", false, "", ""},
        {"p", std::string(63, 'a') + "A\n1", false, "", ""},
        {"p", std::string(63, 'a') + "g\n1", false, "", ""},
        {"p", "", false, "", ""},               // cannot be unprotected
        {"", secretHex + "\n1", false, "", ""}, // empty file
        {std::string(65537, 'p'), secretHex + "\n1", false, "", ""},
        {std::string(65536, 'p'), secretHex + "\n1", true, secretHex, "1"},
    };
    for (const Case& c : cases) {
        writeFile("Traveller.dat", c.bytes);
        TravellerKey key;
        std::string plain = c.plain;
        auto unprotect = [&](std::span<const std::uint8_t> bytes, std::string& out) {
            // For a file of refused size this function is not reached, since the size is checked
            // first. When it is called, it must be given the complete file.
            EXPECT_EQ(bytes.size(), c.bytes.size());
            out = plain;
            return !plain.empty();
        };
        if (c.valid) {
            EXPECT_NO_THROW(readLegacySession(key, folder / "Traveller.dat", unprotect)) << c.plain;
            // In the rows without a card ID the secret is expected empty too, although the file is
            // accepted and its path recorded.
            EXPECT_EQ(key.legacySecret, c.secret) << c.plain;
            EXPECT_EQ(key.legacyCardId, c.cardId) << c.plain;
            EXPECT_EQ(key.legacyPath, folder / "Traveller.dat");
        } else {
            try {
                readLegacySession(key, folder / "Traveller.dat", unprotect);
                ADD_FAILURE() << "accepted " << c.plain;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid TALQ session data");
            }
            // A refused file must leave nothing behind: the secret and the path are assigned after
            // the last check.
            EXPECT_TRUE(key.legacyPath.empty());
            EXPECT_TRUE(key.legacySecret.empty());
        }
    }
}

} // namespace
} // namespace talq
