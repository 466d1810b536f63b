/*
 * Draws the vote and leader boards, plus a signpost for the featured World, as boxes, bars, stroke
 * text and textured quads appended to the caller's list. placeBallotBoards picks positions by
 * World, and buildBallotBoard culls each board, draws its frame and title, then fills it from
 * game.ballot. A Board converts layout units to world space, so the same layout serves boards of
 * different widths. Everything is rebuilt from the game state on each call.
 */
#include "scenery/Scenery.h"

#include "constructs/Tables.h"
#include "scenery/SceneryInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace talq {

namespace {

constexpr std::uint32_t frameColour = 0x8ff5ff;
constexpr std::uint32_t gold = 0xffc161;
constexpr std::uint32_t light = 0xe4f6ff;
constexpr Vec3 upAxis{0.0f, 1.0f, 0.0f};

// Ballot entries are plain integers that may name no World, so they pass through here before being
// cast or used as a texture number.
bool isWorldIndex(std::int32_t w) { return w >= 0 && w < static_cast<std::int32_t>(worldCount); }

// Makes no range check of its own; callers test isWorldIndex first.
const std::string& worldTitle(std::int32_t w) { return definitionOf(static_cast<World>(w)).title; }

// Board points: (a, b) lies at C + s a A + s b up; N = (A.z, 0, -A.x) faces the viewer.
struct Board {
    // Being a reference, it lets the const methods append, and it ties the Board's lifetime to the
    // list's.
    VertexList& list;
    Vec3 centre;
    Vec3 axis;
    Vec3 normal;
    float scale;

    Vec3 point(float a, float b) const { return centre + axis * (scale * a) + upAxis * (scale * b); }

    void text(const std::string& s, float a, float b, float height, std::uint32_t colour, float maxWidth) const
    {
        if (s.empty()) {
            return;
        }
        // Text stands 0.069 in front of the centre plane, ahead of the panel's face at 0.042 and
        // the posters at 0.052. These depths are not scaled, while height and maxWidth are in
        // board units.
        addStrokeText(list, s, point(a, b) + normal * 0.069f, axis, upAxis, scale * height, colour, scale * maxWidth);
    }

    // addPosterCorner: one vertex of a door poster, its normal carrying the texture position.
    void posterCorner(float x, float p, float q, std::int32_t world) const
    {
        Vertex v;
        // p and q are -1 or 1 and choose the corner of a poster 2.22 wide and 1.07 high in board
        // units, centred 0.31 above the middle.
        v.position = point(x + 1.11f * p, 0.31f + 0.535f * q) + normal * 0.052f;
        // Runs from -0.5 to 0.5 with the second value growing downwards: the top left corner, p =
        // -1 and q = 1, gives (-0.5, -0.5).
        v.normal = {p * 0.5f, -q * 0.5f, 0.0f};
        v.colour = 0xffffff;
        v.material = static_cast<float>(40 + world);
        list.push_back(v);
    }
};

void addBallotText(const Board& board, const Ballot& ballot)
{
    board.text("CLOSES  " + ballot.text, 0.0f, 1.1f, 0.17f, frameColour, 7.5f);
    for (std::int32_t c = 0; c < 3; ++c) {
        const std::int32_t d = ballot.boardWorlds[static_cast<std::size_t>(c)];
        if (!isWorldIndex(d)) {
            continue;
        }
        // Columns stand at -2.55, 0 and 2.55. Posters 2.22 wide leave a gap of 0.33, and the
        // titles' limit of 2.38 also stays under the spacing.
        const float x = static_cast<float>(c - 1) * 2.55f;
        // Two triangles sharing the diagonal from bottom left to top right.
        board.posterCorner(x, -1.0f, 1.0f, d);
        board.posterCorner(x, 1.0f, 1.0f, d);
        board.posterCorner(x, -1.0f, -1.0f, d);
        board.posterCorner(x, -1.0f, -1.0f, d);
        board.posterCorner(x, 1.0f, 1.0f, d);
        board.posterCorner(x, 1.0f, -1.0f, d);
        // The vote is counted from 0 while the printed door number is c + 1. A value outside 0 to
        // 2 highlights no door.
        const bool voted = ballot.ownVote == c;
        board.text(std::to_string(c + 1) + " " + worldTitle(d), x, -0.45f, 0.138f, voted ? gold : light, 2.38f);
        if (voted) {
            board.text("YOUR VOTE", x, -0.75f, 0.124f, gold, 7.5f);
        }
        const std::int32_t r = ballot.secondWorlds[static_cast<std::size_t>(c)];
        // The second World is optional; without a valid one the line under this door stays blank.
        if (isWorldIndex(r)) {
            board.text(worldTitle(r) + " " + std::to_string(ballot.boardNumbers[static_cast<std::size_t>(c)]), x,
                       -1.78f, 0.12f, frameColour, 2.38f);
        }
    }
    board.text("1 VOX   ONE VOTE PER ACCOUNT   LOWEST DOOR WINS TIES", 0.0f, -1.03f, 0.15f, light, 7.5f);
    const std::string featured = isWorldIndex(ballot.featuredWorld)
                                     ? "LAST ROUND    " + worldTitle(ballot.featuredWorld) + " OPEN"
                                     : std::string("VOTE AT HIGH MARKET");
    board.text(featured, 0.0f, -1.39f, 0.147f, gold, 7.5f);
}

void addLeaderRows(const Board& board, const Ballot& ballot)
{
    // Eight rows are what the layout holds: the last is at 1.05 - 0.38 * 7 = -1.61, still above
    // the panel's lower edge at -2.02. A shorter list leaves the rest blank.
    const std::size_t rows = std::min<std::size_t>(ballot.leaderboard.size(), 8);
    for (std::size_t i = 0; i < rows; ++i) {
        const LeaderboardRow& row = ballot.leaderboard[i];
        const float b = 1.05f - 0.38f * static_cast<float>(i);
        const std::uint32_t colour = i == 0 ? gold : light;
        board.text(std::to_string(i + 1), -3.43f, b, 0.188f, colour, 7.5f);
        board.text(row.name, -1.1f, b, 0.188f, colour, 3.62f);
        board.text(std::to_string(row.value), 2.18f, b, 0.188f, colour, 2.63f);
    }
}

// The Schematic's signpost naming the featured World.
void addSignpost(VertexList& list, std::int32_t featured)
{
    constexpr float z = -19.35f;
    for (float side : {-1.0f, 1.0f}) {
        // The posts stand at x = -3.67 and -1.03, under the ends of the sign.
        const float x = -2.35f + 1.32f * side;
        addBar(list, {x, 0.0f, z}, {x, 3.94f, z}, 0.063f, gold, 3);
        for (float h : {0.18f, 0.29f, 0.40f}) {
            addBox(list, {x, h, z}, {0.085f, 0.0f, 0.0f}, {0.0f, 0.015f, 0.0f}, {0.0f, 0.0f, 0.015f}, frameColour, 3);
        }
    }
    addBox(list, {-2.35f, 4.12f, z}, {1.38f, 0.0f, 0.0f}, {0.0f, 0.245f, 0.0f}, {0.0f, 0.0f, 0.04f}, 0x062339,
           material::unlitTranslucent);
    addBar(list, {-3.72f, 4.37f, z}, {-0.98f, 4.37f, z}, 0.034f, gold, 3);
    // The sign's face towards -z is at -19.35 - 0.04 = -19.39, so the title floats 0.022 in front
    // of it.
    addStrokeText(list, worldTitle(featured), {-2.35f, 4.12f, -19.412f}, {1.0f, 0.0f, 0.0f}, upAxis, 0.205f, gold,
                  2.8f);
}

} // namespace

void buildBallotBoard(VertexList& list, const GameState& game, const Camera& camera, Vec3 centre, Vec3 axis,
                      float width, int variant)
{
    // The margin of 4 is just over half the widest board placed below, 3.9, so a board whose
    // centre is behind the eye is kept while its edge may still be in view.
    if (vectorLength(centre - camera.eye) > 28.0f || !inFront(camera, centre, 4.0f)) {
        return;
    }
    // The layout is 7.8 units wide, so a board of width 6.82 gets a scale of 0.874. The axis must
    // be horizontal and of unit length, or the normal and the scale come out wrong.
    const Board board{list, centre, axis, {axis.z, 0.0f, -axis.x}, width / 7.8f};
    const float s = board.scale;
    const Vec3 n = board.normal;
    addBox(list, centre, axis * (width * 0.5f), {0.0f, 2.02f * s, 0.0f}, n * 0.042f, 0x062339,
           material::unlitTranslucent);
    for (float side : {-1.0f, 1.0f}) {
        addBar(list, board.point(-3.9f, 2.03f * side), board.point(3.9f, 2.03f * side), 0.034f, frameColour, 3);
        addBar(list, board.point(3.9f * side, 2.02f), board.point(3.9f * side, -2.02f), 0.031f, frameColour, 3);
        for (int i = 0; i < 3; ++i) {
            // Three short marks near each upper corner, stepping inwards from 3.78 to 3.69 and
            // 3.60.
            const float a = (3.78f - 0.09f * static_cast<float>(i)) * side;
            const Vec3 from = board.point(a, 1.54f);
            const Vec3 to = board.point(a, 1.85f);
            // addBox takes a centre and half extents, hence the midpoint and half the difference.
            addBox(list, (from + to) * 0.5f, axis * 0.0215f, (to - from) * 0.5f, n * 0.0215f, gold, 4);
        }
    }
    board.text(variant == 0 ? "THE  NEXT  DOOR" : "VOX  LEADERS", 0.0f, 1.67f, 0.285f, gold, 7.5f);
    // Raised by 0.05 to clear the panel's face at 0.042.
    addBar(list, board.point(3.7f, 1.34f) + n * 0.05f, board.point(-3.7f, 1.34f) + n * 0.05f, 0.014f, frameColour, 3);
    const Ballot& ballot = game.ballot;
    // The leaders are shown whether or not a ballot is open; the doors need one, and an id of 0
    // means there is none.
    if (variant == 1) {
        addLeaderRows(board, ballot);
    } else if (ballot.ballotId != 0) {
        addBallotText(board, ballot);
    } else {
        board.text("CURATION IN PROGRESS", 0.0f, 0.0f, 0.21f, frameColour, 7.5f);
    }
}

void placeBallotBoards(VertexList& list, const GameState& game, World world, const Camera& camera)
{
    if (!game.online) {
        return;
    }
    if (world == World::Schematic) {
        // The two boards mirror each other about x = 0. Their axes are turned about 27 degrees in
        // opposite directions, so the normals, (0.452, 0, -0.892) and (-0.452, 0, -0.892), lean in
        // towards a viewer between them.
        buildBallotBoard(list, game, camera, {-6.0f, 2.95f, -21.35f}, {0.892f, 0.0f, 0.452f}, 6.82f, 0);
        buildBallotBoard(list, game, camera, {6.0f, 2.95f, -21.35f}, {0.892f, 0.0f, -0.452f}, 6.82f, 1);
        // Zero would pass isWorldIndex, so the first test is what keeps a signpost from being
        // raised for it.
        if (game.ballot.featuredWorld > 0 && isWorldIndex(game.ballot.featuredWorld)) {
            addSignpost(list, game.ballot.featuredWorld);
        }
    } else if (world == World::BigMarket && std::fabs(camera.eye.y - 9.0f) < 5.0f) {
        // Drawn only while the eye's height is between 4 and 14, within 5 of 9.
        buildBallotBoard(list, game, camera, {0.0f, 10.66f, 16.68f}, {1.0f, 0.0f, 0.0f}, 7.8f, 0);
    }
}

} // namespace talq
