/*
 * Fills in a TravellerKey through dialogs that the caller supplies. chooseTraveller tries its
 * sources in a fixed order: a key path already set, then the older Traveller.dat in the folder,
 * then the open-or-create choice. Backing out comes back as false, while failures leave as
 * exceptions. readLegacySession fills the legacy fields but makes no key, so an accepted move goes
 * on into createKey, just as a new Traveller does.
 */
#include "online/IdentityChoice.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace talq {
namespace {

constexpr const char* sessionData = "Invalid TALQ session data";
// A file of 65536 bytes is still read; one of 65537 is refused before a buffer is allocated for
// it.
constexpr std::uintmax_t legacyFileLimit = 65536;

[[noreturn]] void invalidSessionData() { throw std::runtime_error(sessionData); }

// Capitals are refused. An empty text passes, so the caller has to check the length as well.
bool isLowerHex(const std::string& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Line `index` (0 or 1) of the text, without its line break.
std::string lineOf(const std::string& text, int index)
{
    std::size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        std::size_t feed = text.find('\n', begin);
        if (feed == std::string::npos)
            return {};
        begin = feed + 1;
    }
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos)
        end = text.size();
    if (end > begin && text[end - 1] == '\r')
        --end;
    return text.substr(begin, end - begin);
}

// Makes a new key and writes it to a chosen file; true when a file was chosen.
bool createKey(TravellerKey& identity, NativeWindow* owner, const IdentityDialogs& dialogs)
{
    // The file is chosen before the key is generated, so a cancelled dialog leaves the identity as
    // it was.
    std::filesystem::path path = chooseKeyFile(owner, true, dialogs);
    if (path.empty())
        return false;
    identity.generateKey();
    identity.writeKeyFile(path);
    return true;
}

} // namespace

MessageBoxRequest replaceKeyConfirmation()
{
    MessageBoxRequest request;
    request.caption = "TALQ  /  Replace Traveller key";
    request.text = "Save a replacement key? Once the server accepts it, all old copies will stop working.";
    request.buttons = DialogButtons::OkCancel;
    request.icon = DialogIcon::Warning;
    return request;
}

MessageBoxRequest legacyMoveOffer()
{
    MessageBoxRequest request;
    request.caption = "TALQ  /  Traveller";
    request.text =
        "Move this PC\u2019s Traveller to a portable key?\n"
        "Save it privately. Anyone with a copy can play as you.";
    request.buttons = DialogButtons::YesNo;
    request.icon = DialogIcon::Question;
    return request;
}

TaskDialogRequest travellerChoice()
{
    TaskDialogRequest request;
    request.windowTitle = "TALQ";
    request.mainInstruction = "Your Traveller";
    request.content =
        "Your key is your only way back. Keep a private backup. Anyone with a copy can use your Traveller.";
    request.iconResource = 101;
    request.links = {{openTravellerKeyButton, "Open Traveller key\nContinue with a .talqkey file"},
                     {createTravellerButton, "Create a Traveller\nSave a new private key and choose your appearance"}};
    request.defaultButton = openTravellerKeyButton;
    return request;
}

FileDialogRequest keyFileDialog(bool save)
{
    FileDialogRequest request;
    request.save = save;
    request.title = save ? "Save a new private character key  \u2022  Keep a backup" : "Choose your Traveller";
    request.filterName = "TALQ character key";
    request.filterPattern = "*.talqkey";
    request.defaultExtension = "talqkey";
    // An open dialog gets no proposed name, since the player picks a file that exists.
    if (save)
        request.proposedName = "Traveller.talqkey";
    return request;
}

std::filesystem::path chooseKeyFile(NativeWindow* owner, bool save, const IdentityDialogs& dialogs)
{
    const auto& dialog = save ? dialogs.saveFile : dialogs.openFile;
    // Calling an empty std::function would throw, so a dialog that was not supplied counts as
    // cancelled.
    if (!dialog)
        return {};
    return dialog(owner, keyFileDialog(save));
}

void readLegacySession(TravellerKey& identity, const std::filesystem::path& file,
                       const std::function<bool(std::span<const std::uint8_t>, std::string&)>& unprotect)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        invalidSessionData();
    std::error_code error;
    // The error_code overload keeps a failed size query from throwing a filesystem_error with
    // another text.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size < 1 || size > legacyFileLimit)
        invalidSessionData();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a file that became shorter after its size was taken.
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        invalidSessionData();

    std::string plain;
    const bool readable = unprotect && unprotect(bytes, plain);
    if (!readable) {
        // Wiped on failure too, because the function may have written part of the text before
        // giving up.
        wipeString(plain);
        invalidSessionData();
    }
    std::string secret = lineOf(plain, 0);
    std::string cardId = lineOf(plain, 1);
    // Both lines are copied out by now, so the whole text can go before the checks below throw.
    wipeString(plain);
    if (secret.size() != 64 || !isLowerHex(secret)) {
        wipeString(secret);
        invalidSessionData();
    }
    // Without a card ID the secret is dropped, but the session still counts as read.
    if (cardId.empty())
        wipeString(secret);
    // The identity changes only after the last check, so a refused file leaves its legacy fields
    // alone. chooseTraveller takes a filled legacyPath as the sign of an accepted move.
    wipeString(identity.legacySecret);
    identity.legacySecret = std::move(secret);
    identity.legacyCardId = std::move(cardId);
    identity.legacyPath = file;
}

bool chooseTraveller(TravellerKey& identity, NativeWindow* owner, const std::filesystem::path& folder,
                     const IdentityDialogs& dialogs)
{
    /* A key named on the command line, perhaps with a replacement to prepare */
    if (!identity.keyPath.empty()) {
        // Opened before the question, so a bad key file throws without a dialog.
        identity.openKey(identity.keyPath);
        if (!identity.replaceRequested)
            return true;
        // Anything but OK backs out, including 0 from a box that could not be shown.
        if (!dialogs.messageBox || dialogs.messageBox(owner, replaceKeyConfirmation()) != dialogOk)
            return false;
        std::filesystem::path path = chooseKeyFile(owner, true, dialogs);
        if (path.empty())
            return false;
        // Installed only once its file exists, so no replacement is ever held without a copy.
        auto replacement = std::make_unique<TravellerKey>();
        replacement->generateKey();
        replacement->writeKeyFile(path);
        identity.replacement = std::move(replacement);
        return true;
    }

    /* The older identity kept on this computer, until the server has moved it */
    const std::filesystem::path legacyFile = folder / "Traveller.dat";
    if (keyFileExists(legacyFile) && !std::filesystem::exists(folder / "Converted")) {
        // Without a Yes the legacy file stays unread and the ordinary choice follows.
        if (dialogs.messageBox && dialogs.messageBox(owner, legacyMoveOffer()) == dialogYes)
            readLegacySession(identity, legacyFile, dialogs.unprotect);
    }

    if (identity.legacyPath.empty()) {
        const int choice = dialogs.taskDialog ? dialogs.taskDialog(owner, travellerChoice()) : -1;
        // Negative means the dialog was not shown, which is an error; a cancel is an ordinary
        // answer and returns false below.
        if (choice < 0)
            throw std::runtime_error("Cannot open Traveller choices.");
        if (choice == openTravellerKeyButton) {
            std::filesystem::path path = chooseKeyFile(owner, false, dialogs);
            if (path.empty())
                return false;
            identity.openKey(path);
            return true;
        }
        if (choice != createTravellerButton)
            return false;
    }
    return createKey(identity, owner, dialogs);
}

} // namespace talq
