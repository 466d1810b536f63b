// The ID card screen's controls: save the appearance, enter the first World, edit the Traveller.

#include "shell/Player.h"

#include "gameplay/WalletFile.h"
#include "overlay/IdCard.h"

#include <chrono>

namespace talq {
namespace {

// The random alias generator: one per run, seeded from the clock.
std::uint32_t& aliasGenerator()
{
    // Set on the first call and kept for the run. The final OR makes the seed odd, so 1000 becomes
    // 1001 and the state never starts at zero.
    static std::uint32_t state = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                std::chrono::steady_clock::now().time_since_epoch())
                                                                .count()) |
                                 1u;
    return state;
}

} // namespace

// Works as a chain of early returns, so the order matters: emblem and quit come before alias
// editing is touched, confirm comes before the profileSet check because it serves both states, and
// the appearance controls come last.
void Player::handleIdCardInput(int id)
{
    TravellerAvatar& avatar = editedAvatar;
    Traveller& traveller = avatar.traveller;
    // Ignores all input once the arrival has begun, so a second confirm cannot restart it.
    if (avatar.arrivalTimer > 0.0f)
        return;
    if (id == cardVoxEmblem) {
        avatar.cardEmblemTimer = 0.76f;
        return;
    }
    if (id == cardQuit && avatar.profileSet) {
        handleMessage(WM_CLOSE, 0, 0);
        return;
    }
    // Selecting the alias field sets both flags to 1, and any other control that gets this far
    // clears them, which ends typing.
    avatar.aliasEditing = avatar.aliasSelectAll = id == cardAliasField ? 1 : 0;
    avatar.noticeTime = 0.0f;
    if (id == cardAliasField)
        return;

    if (id == cardConfirm) {
        if (avatar.profileSet) {
            avatar.aliasEditing = avatar.aliasSelectAll = 0;
            // Just above zero, which is enough for the guard at the top to treat the arrival as
            // running.
            avatar.arrivalTimer = 0.001f;
            cardReaction.flash = 1.0f;
            overlay.idCardRegions.clear();
            playSoundEffect(Sound::Prime);
            return;
        }
        if (traveller.alias.empty()) {
            // Takes the last four characters: a seven-character number is cut from index 3, and
            // one of four or fewer is used whole. The result has at most 14 characters, within the
            // 18 allowed.
            const std::string& number = profile.travellerNumber;
            traveller.alias = "Traveller " + number.substr(number.size() > 4 ? number.size() - 4 : 0);
        }
        if (!isValidAlias(traveller.alias)) {
            // Turns editing back on, since pressing confirm has just cleared it.
            avatar.aliasEditing = 1;
            setNotice(avatar, "Use 1\u201318 letters, numbers, spaces, _ or -.", cardNoticeSeconds);
            return;
        }
        // A failed wallet save puts the profile and the wallet back, so the player can try again.
        TravellerProfile before = profile;
        // Both old values must be copied before adoptProfile and the assignment below replace
        // them.
        const std::int32_t walletCode = gameState.wallet.appearanceCode;
        if (!adoptProfile(profile, traveller)) {
            setNotice(avatar, "Could not save. Check disk space or restart.", cardNoticeSeconds);
            return;
        }
        gameState.wallet.appearanceCode = traveller.appearanceCode;
        saveWallet(gameState);
        // saveWallet reports failure through this flag, so it has to be read after the call.
        if (gameState.wallet.saveFailed) {
            profile = std::move(before);
            gameState.wallet.appearanceCode = walletCode;
            setNotice(avatar, "Wallet write failed. Check storage and close other clients.", cardNoticeSeconds);
            return;
        }
        // Reached only when both saves worked; every failure above returns with the player's edits
        // still on the card.
        resetAvatar(avatar, profile, 1);
        cardReaction.flash = 1.0f;
        playSoundEffect(Sound::Chime);
        return;
    }
    // A profile that is already set can no longer be edited, so the controls below apply only
    // before the first confirm.
    if (avatar.profileSet)
        return;

    if (id == cardRandomAlias) {
        traveller.alias = randomAlias(aliasGenerator(), traveller.alias);
        avatar.aliasEditing = avatar.aliasSelectAll = 1;
        return;
    }
    if (id >= cardHairStyleBase && id <= cardHairStyleBase + 5) {
        // Choosing the current style again gives no reaction and no sound; the other choices
        // follow the same rule.
        if (traveller.hairStyle == id - cardHairStyleBase)
            return;
        traveller.hairStyle = id - cardHairStyleBase;
        setAvatarReaction(cardReaction, 3);
        playSoundEffect(Sound::Tap);
        return;
    }
    if (id >= cardHairColourBase && id <= cardHairColourBase + 7) {
        if (traveller.hairColour == id - cardHairColourBase)
            return;
        traveller.hairColour = id - cardHairColourBase;
        cardReaction.flash = 1.0f;
        playSoundEffect(Sound::Tap);
        return;
    }

    // The code packs several choices together, so it is unpacked, one field is changed and it is
    // packed again, leaving the others as they were.
    Appearance look = decodeAppearance(traveller.appearanceCode);
    int reaction = 0;
    if (id >= cardModelBase && id <= cardModelBase + 2) {
        look.model = id - cardModelBase;
        reaction = 0;
    } else if (id >= cardBaseColourBase && id <= cardBaseColourBase + 7) {
        look.base = id - cardBaseColourBase;
        reaction = 1;
    } else if (id >= cardHighlightBase && id <= cardHighlightBase + (gameState.wallet.extraHighlight ? 8 : 7)) {
        // Index 8 is accepted only when the wallet has extraHighlight; otherwise the range ends at
        // 7.
        look.highlight = id - cardHighlightBase;
        reaction = 2;
    } else if (id >= cardFaceBase && id <= cardFaceBase + 19) {
        look.face = id - cardFaceBase;
        reaction = 4;
    } else {
        return;
    }
    const std::int32_t code = encodeAppearance(look);
    if (code == traveller.appearanceCode)
        return;
    traveller.appearanceCode = code;
    setAvatarReaction(cardReaction, reaction);
    playSoundEffect(Sound::Tap);
}

} // namespace talq
