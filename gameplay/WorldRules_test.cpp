#include "gameplay/GameplayInternal.h"

#include <gtest/gtest.h>

namespace talq {
namespace {

// Every World kind of target reaches a row that can judge it and finish its hold; the shuttle
// buttons and the empty target stay with the core.
TEST(WorldRules, EveryWorldTargetKindHasItsRow)
{
    const struct {
        TargetKind kind;
        const WorldRules* row;
    } cases[] = {
        {TargetKind::ShopOffer, &bigMarketRules},        {TargetKind::LiftButton, &bigMarketRules},
        {TargetKind::BallotBoard, &bigMarketRules},      {TargetKind::RideGate, &orbitPierRules},
        {TargetKind::RelayLever, &foundryRules},         {TargetKind::CageButton, &foundryRules},
        {TargetKind::StarberryStation, &starberryRules}, {TargetKind::CareStation, &bouncebackRules},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        ASSERT_EQ(targetRules(c.kind), c.row);
        EXPECT_NE(c.row->targetUsable, nullptr);
        EXPECT_NE(c.row->completeHold, nullptr);
    }
    EXPECT_EQ(targetRules(TargetKind::None), nullptr);
    EXPECT_EQ(targetRules(TargetKind::ShuttleButton), nullptr);
}

} // namespace
} // namespace talq
