#pragma once
// Entry points of the built-in verification runs. Each creates the Player in test mode, drives
// it to the end of its script, writes its report and returns; a failed check throws with the
// check's text.

namespace talq {

struct Player;

void verifyNext(Player& player);
void verifyNetwork(Player& player);
void runProof(Player& player);
void verifyStarberry(Player& player);
void verifyHospital(Player& player, bool fileGiven);
void verifyFoundry(Player& player);
void runClientChecks(Player& player, int mode); // 0 general checks, 1 the Big Market file checks
void verifyPier(Player& player);

} // namespace talq
