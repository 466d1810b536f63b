#pragma once
// The own Traveller's whole gameplay state and the records that hang from it. One lives in
// the Player; verification runs make their own. Main thread only.

#include "gameplay/RemoteTraveller.h"
#include "gameplay/Wallet.h"
#include "geometry/Maths.h"
#include "geometry/World.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talq {

// A view: produced by gameplay for the renderer, the hands and the verification runs.
struct Camera {
    Vec3 eye;               // metres
    float yaw = 0.0f;       // radians; 0 looks along +z, positive turns toward +x
    float pitch = 0.0f;     // radians, positive looks up
    float viewAngle = 0.0f; // vertical, radians
    Vec3 right;             // explicit when its squared length is above 0.5, else from yaw
    Vec3 forward;           // explicit when its squared length is above 0.5, else from yaw and pitch
};

// The own portal; all zero when there is none.
struct Portal {
    World destination = World::Schematic;
    Vec3 position;    // foot of the frame
    float yaw = 0.0f; // the frame faces along (sin yaw, 0, cos yaw)
    float age = 0.0f; // seconds since it opened; it closes at 30 s
    bool open = false;
    bool leadsHome = false;
    Vec3 exitOffset; // from the destination's spawn point
};

struct Particle {
    Vec3 position;
    Vec3 velocity;     // metres per second
    float size = 0.0f; // metres
    float life = 0.0f; // seconds left
    std::uint32_t colour = 0;
};

enum class TargetKind : std::int32_t {
    None = 0,
    ShopOffer = 1,        // index: offer ID 0..31
    LiftButton = 2,       // Big Market lift, index: level 0..2
    RideGate = 3,         // Orbit Pier station 0..3
    RelayLever = 4,       // Crown Foundry lever 0..2
    CageButton = 5,       // Crown Foundry cage, level 0..2
    ShuttleButton = 6,    // The Schematic shuttle stop 0..2
    StarberryStation = 7, // 0..7
    CareStation = 8,      // 0..12
    BallotBoard = 9,      // 0..2
};

// A plate in the World that the crosshair must hit from within reach.
struct InteractionTarget {
    TargetKind kind = TargetKind::None;
    std::int32_t index = -1; // -1: no target
    Vec3 position;           // centre of the plate
    Vec3 facing;             // horizontal unit direction toward the user
    float tilt = 0.52f;      // radians the plate's normal is tipped up from facing
};

// One Timberfall tree or ore deposit of this Traveller.
struct HarvestNode {
    Vec3 position;
    float size = 0.0f;        // the fourth value of its definition line
    float hitYaw = 0.0f;      // the Traveller's yaw at the last hit
    float regrowTimer = 0.0f; // above 0: felled or spent
    float shakeTimer = 0.0f;
    std::int32_t hits = 0; // towards the next drop
};

// A loose object the gravity glove can take.
struct GloveObject {
    Vec3 position;
    float verticalSpeed = 0.0f;
};

// The gravity glove and the loose objects it can take.
struct GloveState {
    std::vector<GloveObject> gloveObjects;
    bool gloveArmed = false;
    bool gloveHolding = false;
    std::int32_t gloveObject = -1; // object held, -1 none
};

// The first-person hands' pose blends, 0..1.
struct HandBlends {
    float panelBlend = 0.0f;
    float offerBlend = 0.0f;
    float gloveReadyBlend = 0.0f;
    float gloveActiveBlend = 0.0f;
    float summonBlend = 0.0f;
};

struct VoxPopup {
    Vec3 position;
    float age = 0.0f; // removed at 0.89 s
};

struct LeaderboardRow {
    std::string name;
    std::int64_t value = 0;
};

// The ballot and leaderboard of the Schematic boards, from the server's "C", "K" and "J" lines.
struct Ballot {
    std::int64_t ballotId = 0;                            // 0: no ballot runs
    std::int64_t closeTime = 0;                           // seconds since 1970, UTC
    std::int32_t ownVote = -1;                            // -1 none, else door 0..2
    std::int32_t featuredWorld = -1;                      // -1..6; the gate portal's destination when set
    std::array<std::int32_t, 3> boardWorlds{-1, -1, -1};  // -1: empty door
    std::array<std::int32_t, 3> secondWorlds{-1, -1, -1}; // -1: none
    std::array<std::int32_t, 3> boardNumbers{};
    bool votePending = false;
    std::vector<LeaderboardRow> leaderboard; // at most 8 rows
    std::string text;                        // the closing time as "%d %b  %H:%M UTC"
};

struct FoundryBot {
    Vec3 position;
    Vec3 facing;
    Vec3 attackDir;              // fixed when an attack starts
    std::int32_t health = 0;     // 0: destroyed
    std::int32_t phase = 1;      // Warden 1..3 by remaining health
    std::int32_t lanceCount = 0; // Warden lances since its last pulse
    std::int32_t attack = 0;     // 0 none, else attack kind 1..7
    float introTimer = 1.16f;
    float cooldown = 0.0f;
    float windup = 0.0f;
    float windupShown = 0.0f;
    float hitFlash = 0.0f;
    float recovery = 0.0f;
    float walkPhase = 0.0f;
    float strafeSign = 0.0f; // +1 odd bots, -1 even bots once reset
    float lungeDistance = 0.0f;
    float staggerTimer = 0.0f;
    float deathTimer = 0.0f;
    bool active = false;
    bool lunging = false;
    bool secondStrike = false;
    bool pulseReady = false;
};

struct FoundryShot {
    Vec3 position;
    Vec3 velocity;
    float range = 0.0f; // metres of flight left
    std::int32_t damage = 0;
};

inline constexpr std::size_t foundryBotCount = 8;

// Crown Foundry. The defaults are those of a fresh state; bot 7 is the Warden.
struct FoundryState {
    std::array<FoundryBot, foundryBotCount> bots;
    std::vector<FoundryShot> shots;
    Vec3 savedSpot; // last solid footing
    Vec3 pulseCentre;
    std::uint32_t rewardMask = 0; // bots whose VOX was already dropped
    std::uint32_t relays = 0;     // bit 0 lever 1, bit 1 lever 2; the cage needs 3
    std::int32_t leverShown = -1; // lever being pulled, -1 none
    float leverShownProgress = 0.0f;
    std::int32_t cageTarget = -1; // 0, 24 or 56 while travelling, else -1
    float cageStartY = 24.0f;
    float cageFrom = 24.0f;
    float cageElapsed = 0.0f;
    float cageDuration = 0.0f;
    bool temporaryAxe = false;
    bool leftStart = false;
    bool coolantOn = false;
    bool topReached = false;
    bool wardenDefeated = false;
    bool pulseHit = false;
    float wardenReleaseTimer = -1.0f; // -1 none
    float pulseRadius = -1.0f;        // -1 none
    float hurtCooldown = 0.0f;
};

// The Schematic shuttle between its decks.
struct ShuttleState {
    std::int32_t stopTarget = -1; // shuttle stop 0..2 being travelled to
    float stopFrom = 0.0f;        // height at departure
    float stopTime = 0.0f;
    float stopDuration = 0.0f;
};

// Orbit Pier rides.
struct RideState {
    std::int32_t ride = -1; // -1 none
    std::int32_t rideSeat = 0;
    float rideClock = 0.0f;
    float seatLookYaw = 0.0f;
    float seatLookPitch = 0.0f;
    std::int32_t rideClack = -1;
    std::array<float, 4> idleRideClocks{19.0f, 6.0f, 4.0f, 8.0f};
    Vec3 boardingSpot;
};

// Starberry Works: the order at the stations and the goods lift.
struct StarberryState {
    std::int32_t ingredient = -1; // 0..2, -1 none
    std::int32_t ordersDone = 0;
    std::int32_t orderStage = 0; // 0 none .. 6 packing
    bool glazed = false;
    float stageTimer = 0.0f;
    float payoutFlash = 0.0f;
    float liftHeight = 0.0f; // goods lift at rest, 0 or 12
    float liftStartY = 0.0f;
    float liftRideElapsed = 0.0f;
    bool ridingLift = false;
};

// Big Market: the shop's offers and the lift cars.
struct MarketState {
    std::int32_t selectedOffer = -1;
    std::int32_t lastBoughtOffer = -1;
    Vec3 lastBoughtPosition;
    std::int32_t liftCar = -1; // lift car travelling, -1 none
    std::int32_t liftFromLevel = 1;
    std::int32_t liftToLevel = 1;
    float liftElapsed = 0.0f;
    float liftDuration = 0.0f;
};

// The panel held up in the hands; Player::setUiMode sets it with the overlay's UiMode.
enum class OpenPanel : std::int32_t {
    None = 0,
    Destinations = 1, // destinations cards
    Hands = 2,        // hands quick-select
    Palm = 3,         // palm inventory
};

// Bounceback care visit.
enum class CareStage : std::int32_t {
    None = 0,
    Registered = 1,
    Called = 2,
    Examination = 3,
    TreatmentOffered = 4,
    TreatmentRunning = 5,
    Treated = 6,
};

struct CareVisit {
    CareStage careStage = CareStage::None;
    std::int32_t calledRoom = 0;     // 0 Echo Room, 1 Halo Room
    std::int32_t bedChoice = 0;      // ward bed 0..5
    std::int32_t ticketNumber = 0;   // 1..99, 0 cleared
    std::int32_t pretendReading = 0; // 0 none
    std::int32_t measuredHealth = 0;
    std::int32_t measuredMax = 0;
    std::int32_t treatmentsDone = 0;
    std::int32_t bench = -1;    // waiting bench sat on, -1 none
    std::int32_t treatment = 3; // 0 tonic bar, 1 ward bed, 2 surgery, 3 none
    bool rapidCare = false;
    World careReturnWorld = World::Schematic;
    bool arrivedByPortal = false; // carried in through a portal, not entered or arrived directly
    float careClock = 0.0f;
    float careFlash = 0.0f;
    std::array<float, 10> doorOpen{};
    std::int32_t ticketCounter = 0;
};

inline constexpr std::size_t maxOutbox = 24;
inline constexpr std::size_t maxVoxPopups = 24;
inline constexpr std::uint32_t initialRng = 881;

// Construction gives a Traveller standing grounded at The Schematic's origin with full vitals
// of an unmodified Traveller, an empty hand, no portal and no callbacks; it can be stepped
// without any window.
struct GameState {
    Wallet wallet;
    std::vector<HarvestNode> treeNodes;
    std::vector<HarvestNode> oreNodes;
    bool goHomeRequested = false;
    std::int32_t shownItem = 0; // item shown in the hand
    float itemRaise = 1.0f;     // 0..1
    float useRecover = 0.0f;
    float swingDelay = 0.0f;
    float swingHitValue = 0.0f;    // 0 at each use, 1 once that use's swing struck something
    float materialiseTimer = 0.0f; // the step does not run while above 0
    float palmRaise = 0.0f;
    std::array<float, 2> lean{}; // forward and right parts of the motion direction
    float airBlend = 0.0f;
    float airTime = 0.0f;
    float landTime = 1.0f;
    float landStrength = 0.0f;
    float stepSign = 1.0f; // which foot leads after take-off
    bool zoom = false;
    bool summonHand = false;
    float zoomBlend = 0.0f;
    OpenPanel openPanel = OpenPanel::None;
    OpenPanel panelShown = OpenPanel::None; // the panel the raised palm holds up
    std::int32_t hoverRow = -1;             // overlay control under the cursor while a panel is open
    std::int32_t carriedModule = -1;        // palm inventory: the module of the selected palm cell, -1 none
    std::int32_t draggedItem = -1;          // palm inventory: module being dragged, -1 none
    bool handsPanel = false;      // the hands quick-select panel is up; no reader yet (openPanel says the same)
    float handsRaise = 0.0f;      // 0..1, both hands raised for a panel, summon or opening portal; no reader yet
    std::int32_t pressedRow = -1; // while 0 or more with a panel open, pressBlend rises
    std::array<float, 2> cursorPosition{}; // overlay units
    float pressBlend = 0.0f;
    float hoverTime = 0.0f;
    float viewWidth = 1440.0f; // pixels
    float viewHeight = 810.0f;
    std::vector<VoxPopup> voxPopups; // at most maxVoxPopups
    bool cameraOverride = false;
    Camera overrideCamera{{}, 0.0f, 0.0f, 1.21f, {}, {}};
    std::vector<RemoteTraveller> remoteTravellers;
    std::vector<std::string> outbox; // action texts, at most maxOutbox
    bool purchasePending = false;
    bool carePending = false;
    std::int32_t pendingOffer = -1;
    std::int32_t deathCount = 0;
    std::int32_t place = 0; // session place 0 or 1
    bool online = false;
    std::int32_t welcomeNumber = 0; // from the session's welcome; no reader yet
    std::int64_t voxAtDeath = 0;
    float shatterTimer = 0.0f;     // above 0 while shattered
    std::uint32_t barrierBits = 0; // 1 -x, 2 +x, 4 -z, 8 +z, 16 top, 32 bottom
    Ballot ballot;
    Vec3 safeSpot;
    bool safeSpotKnown = false;
    ShuttleState shuttle;
    World world = World::Schematic;
    Vec3 position; // feet, y up
    Vec3 velocity;
    Portal portal;
    float voxPulseTimer = 0.0f;
    std::int32_t voxPulseCount = 0;
    std::function<int(World)> worldReady; // 1 ready, 0 not yet, negative never
    bool summoning = false;
    // Summon and portal effects.
    float summonTime = 0.0f;
    float panelClock = 0.0f; // seconds since a panel opened
    float collapseTimer = 0.0f;
    float collapseStrength = 0.0f;
    Portal collapsePortal;
    Portal arrivalPortal;
    float arrivalFade = 0.0f;
    float boostTimer = 0.0f; // walking speed x1.72 while above 0
    std::vector<Particle> particles;
    std::uint32_t rng = initialRng; // particles and drop seeds
    float yaw = 0.0f;
    float pitch = 0.0f;
    float totalTime = 0.0f;
    float stepPhase = 0.0f; // 0..2 pi
    float walkBlend = 0.0f;
    float sprintBlend = 0.0f;
    float coyoteTime = 0.0f;
    float jumpBuffer = 0.0f;
    float muzzleTimer = 0.0f;
    float shotTimer = 0.0f; // seconds left of the 0.52 s arm kick after a ranged shot
    // Step timers, counted down each step.
    float noticeTimer = 0.0f;
    float portalCooldown = 0.0f;
    float transitionFlash = 0.0f; // 0.26 after a fall reset, 0.32 after a crossing
    float entryTimer = 0.0f;      // 5 s on entering a World other than The Schematic
    float hurtFlash = 0.0f;
    float hitFlash = 0.0f;
    bool grounded = true;
    bool primaryWasHeld = false;
    bool bobEnabled = true;
    std::string notice; // shown while noticeTimer is above 0
    std::int32_t crossings = 0;
    std::function<void(Sound)> playSound;
    float portalOpenTime = 0.0f;
    RideState rides;
    FoundryState foundry;
    CareVisit care;
    StarberryState starberry;
    float energy = 100.0f;
    float shieldRegenDelay = 0.0f;
    float energyRegenDelay = 0.0f;
    // Hold to use.
    float holdProgress = 0.0f;
    float pickUpTimer = 0.0f;
    float denyFlash = 0.0f;
    bool outOfEnergy = false;
    MarketState market;
    InteractionTarget target;
    bool holding = false;
    float reach = 0.0f; // 0..1, how far the hand has reached out
    float holdOffAfterPurchase = 0.0f;
    float holdOffAfterResult = 0.0f;
    Vec3 push; // knock-back velocity
    float itemCooldown = 0.0f;
    float shield = 0.0f;
    std::int32_t health = 100;
    // Drops and coins.
    std::int32_t dropCounter = 0; // seeds each new local burst
    std::uint32_t dropTick = 0;   // substeps of updateDrops, staggers far Drops' batches
    float coinSoundCooldown = 0.0f;
    std::int64_t voxPopupTotal = 0; // VOX of the current popup streak; no reader yet (the popups draw no number)
    float voxPopupTimer = 0.0f;
    // Timberfall.
    bool swingHit = false;
    float strikeCooldown = 0.0f;
    // Gravity glove and hands.
    GloveState glove;
    HandBlends hands;
};

} // namespace talq
