// Orbit Pier: a pleasure pier round a tidal pool with the Moon Loop coaster, the Sun Wheel, the
// Rocket Drop tower and the Tide Swings. The coaster circuit is built from analytic pieces
// (station, spiral in, helix lift with a heartline roll, top arc, dive, skim low over the pool,
// vertical loop, camelback return), resampled by arc length and tuned to its fixed length. The
// pieces and the time column are laid out so the ride's named moments fall at their times: the
// climb at about 6 s, the roll at 13-15 s, the steep dive at 21 s, the skim at 24 s, the loop
// from 25 s and its top, upside down, at 28 s.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace talq {

namespace {

// buildTrack tunes the circuit to this length and checkTrack accepts 0.05 either way. The distance
// windows of the roll and the loop are measured along this length too.
constexpr double trackLength = 690.59;
// These feet are the wheel, tower and swings entries of pierDefinition turned by 45 degrees: x =
// 0.7071068 * (x + z), z = 0.7071068 * (z - x). For the wheel, -42 and 1 give 0.7071068 * -41 =
// -28.991 and 0.7071068 * 43 = 30.406. Change both places together.
const Vec3 wheelHub = {-28.991377f, 15.5f, 30.405592f};
const Vec3 towerFoot = {36.769554f, 0, -12.727922f};
const Vec3 swingsFoot = {11.313708f, 0, -36.76955f};
constexpr double wheelRadius = 12.45;
// The same four points stand in the site entries of pierDefinition, there without any turn to
// apply.
const Vec3 sites[4] = {
    {-32.17336f, 0, -18.73833f}, {-32.88046f, 0, 24.39518f}, {32.17336f, 0, -18.73833f}, {-1.131371f, 0, -40.30509f}};

// The text repeats values that the code below holds as constants: the spawn, the sites, the
// wheel's radius and the sky colours. Nothing here compares them, so an edit has to be made on
// both sides.
const char* const pierDefinition =
    "room 9 orbit-pier \"Orbit Pier\" Entertainment\n"
    "hint \"Hold a glowing hand pad to board.\"\n"
    "bounds 100 Park\n"
    "spawn -24.536605 0 -24.536605\n"
    "access Safe 2 0\n"
    "sky 22 020d28 0d2855 102851 ffd69a 0.0023\n"
    "surface .60 .68 -.39 .24 .31 .39\n"
    "motes 112 ffd885\n"
    "landmarks 4\n"
    "site \"Moon Loop\" -32.17336 0 -18.73833\n"
    "site \"Sun Wheel\" -32.88046 0 24.39518\n"
    "site \"Rocket Drop\" 32.17336 0 -18.73833\n"
    "site \"Tide Swings\" -1.131371 0 -40.30509\n"
    "wheel -42 15.5 1 12.45\n"
    "tower 35 0 17\n"
    "swings 34 0 -18\n";

// The circuit is worked out in doubles, since the length tuning compares sums over many short
// steps; trackRecords narrows the result to float at the end.
struct D3 {
    double x = 0, y = 0, z = 0;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot3(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross3(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length3(D3 a) { return std::sqrt(dot3(a, a)); }
// A zero vector comes back as zero, because the length is held at 1e-12 or more before the
// division.
D3 unit3(D3 a) { return a * (1.0 / std::max(length3(a), 1e-12)); }

// Eases from 0 to 1 with no slope at either end, so pieces that use it join without a kink. The
// clamp lets callers run past the range: smooth(0.25) is 0.15625 and smooth(1.6) is 1.
double smooth(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double degrees(double d) { return d * contentPi / 180.0; }

// Angles run from +x towards +z. polar(216, 33, 4.5), the start of the station, is about (-26.7,
// 4.5, -19.4).
D3 polar(double thetaDegrees, double r, double y)
{
    double a = degrees(thetaDegrees);
    return {r * detCos(a), y, r * detSin(a)};
}

// One analytic piece of the centre line over t in 0..1, with a name for the checks.
struct Piece {
    const char* name;
    std::function<D3(double)> at;
};

struct Design {
    double bulge = 2.0; // outward swing of the return run, tuned for the length
};

constexpr double helixRadius = 15; // the lift's coil round the mast
constexpr double lowRun = 9;       // the skim and the loop's foot, just clear of the spiral below
constexpr double dropShare = 0.65; // the part of the dive spent falling; the rest skims
constexpr double lowRadius = 25;   // the skim's and the loop's distance from the mast
constexpr double loopAngle = -970; // where the skim ends and the loop stands (degrees)

// Each piece begins where the one before ends, in place and closely in direction. The order is
// part of the contract: frame and timeColumn know the pieces by index, with 2 the helix, 3 the
// top, 4 the dive, 5 the skim and 6 the loop. Angles run on without wrapping, from 216 down to
// -1224 degrees, which is 216 less four full turns, so the circuit closes.
std::vector<Piece> pieces(const Design& design)
{
    std::vector<Piece> list;
    list.push_back({"station", [](double t) { return polar(216 - 16 * t, 33, 4.5); }});
    list.push_back({"spiral", [](double t) {
                        return polar(200 - 90 * t, 33 - (33 - helixRadius) * smooth(t), 4.5 + 2.0 * smooth(t));
                    }});
    list.push_back({"helix", [](double t) {
                        // the climb ends at 62 % of the coil; the heartline roll runs on the level rest
                        return polar(110 - 540 * t, helixRadius, 6.5 + 73.5 * smooth(t / 0.62));
                    }});
    list.push_back({"top", [](double t) { return polar(-430 - 180 * t, helixRadius, 80 + 12 * smooth(t)); }});
    list.push_back({"dive", [](double t) {
                        // The radius widens faster than the height falls. At t = 0.2, out is 0.488
                        // and the radius 19.9 of 25, while the height has come down from 92 only
                        // to about 74.
                        double out = 1 - (1 - t) * (1 - t) * (1 - t); // clear of the coil before falling
                        double fall = std::min(t / dropShare, 1.0);
                        return polar(-610 - 340 * t, helixRadius + (lowRadius - helixRadius) * out,
                                     lowRun + (92 - lowRun) * (1 + detCos(contentPi * fall)) / 2);
                    }});
    list.push_back({"skim", [](double t) { return polar(loopAngle + 20 - 20 * t, lowRadius, lowRun); }});
    list.push_back({"loop", [](double t) {
                        D3 base = polar(loopAngle, lowRadius, lowRun);
                        double a = degrees(loopAngle);
                        // forward is the direction of travel at this angle, as the angle is
                        // decreasing, and side points away from the mast.
                        D3 forward = {detSin(a), 0, -detCos(a)};
                        D3 side = {detCos(a), 0, detSin(a)};
                        double phi = 2 * contentPi * t;
                        double radius = 9.0;
                        // A circle of radius 9 standing on the low run, so its top is at height
                        // 27. The sideways drift reaches 3.5 after a full turn and has no slope at
                        // either end, which parts the exit from the entry without bending the
                        // joins.
                        return base + forward * (radius * detSin(phi)) + D3{0, radius * (1 - detCos(phi)), 0} +
                               side * (3.5 * (phi - detSin(phi)) / (2 * contentPi));
                    }});
    double bulge = design.bulge;
    list.push_back({"return", [bulge](double t) {
                        const double start = lowRadius + 3.5; // where the loop comes out
                        double r = start;
                        double y = lowRun;
                        // The first part is the camelback: at its middle the height is 9 + 27 -
                        // 2.5 = 33.5. The squared sine gives both hump and bulge a flat start and
                        // end, so the bulge can be tuned without disturbing the joins.
                        if (t < 0.45) {
                            double s = detSin(contentPi * t / 0.45);
                            r += bulge * s * s;
                            y = lowRun + 27 * s * s + (4 - lowRun) * smooth(t / 0.45);
                        } else if (t < 0.72) {
                            // A second, lower hump on the way in from radius 28.5 to 22; its top
                            // is at height 12.
                            double u = (t - 0.45) / 0.27;
                            double s = detSin(contentPi * u);
                            r = start - (start - 22) * smooth(u);
                            y = 4 + 8 * s * s;
                        } else {
                            double u = (t - 0.72) / 0.28;
                            // The product of sines and its slope are zero at both ends, so the
                            // swerve leaves the join with the station alone. The radius ends at 33
                            // and the height at 4.5, where the station begins.
                            r = 22 + 11 * smooth(u) + 3.0 * detSin(contentPi * u) * detSin(2 * contentPi * u);
                            y = 4 + 0.5 * smooth(u);
                        }
                        // The sweep of 254 degrees is fixed by closure: -970 - 254 = -1224, the
                        // same direction as 216. If loopAngle moves, this number has to move with
                        // it.
                        return polar(loopAngle - 254 * t, r, y);
                    }});
    return list;
}

// The centre line as a dense polyline.
struct Dense {
    std::vector<D3> points;
    std::vector<double> along; // arc length at each point
    std::vector<int> piece;
};

// Samples each piece at 4000 even steps of t. The point at t = 1 is left out because the next
// piece supplies it, and a copy of the first point closes the ring, so eight pieces give 32001
// points.
Dense denseLine(const Design& design)
{
    Dense d;
    std::vector<Piece> list = pieces(design);
    for (std::size_t p = 0; p < list.size(); ++p) {
        const int steps = 4000;
        for (int i = 0; i < steps; ++i) {
            d.points.push_back(list[p].at(static_cast<double>(i) / steps));
            d.piece.push_back(static_cast<int>(p));
        }
    }
    d.points.push_back(d.points.front());
    d.piece.push_back(0);
    // Running sum of the straight steps. Even steps of t are not even in distance, which is why
    // resample works from this column.
    d.along.resize(d.points.size());
    d.along[0] = 0;
    for (std::size_t i = 1; i < d.points.size(); ++i)
        d.along[i] = d.along[i - 1] + length3(d.points[i] - d.points[i - 1]);
    return d;
}

struct Sample {
    D3 position, tangent, up;
    double distance = 0, time = 0;
    int piece = 0;
};

// 690.59 / 760 puts the samples about 0.909 m apart, under the 1 m step that checkTrack allows. A
// longer track or a smaller count can break that limit.
constexpr int sampleCount = 760;

// Resamples the dense line at equal arc length; the last sample repeats the first.
std::vector<Sample> resample(const Dense& d)
{
    double total = d.along.back();
    std::vector<Sample> samples(sampleCount + 1);
    std::size_t k = 0;
    for (int i = 0; i < sampleCount; ++i) {
        // Targets rise with i, so k moves forward only and one pass over the dense line serves all
        // samples. A target stays below the total, which keeps k + 1 a valid index.
        double target = total * i / sampleCount;
        while (k + 1 < d.points.size() && d.along[k + 1] < target)
            ++k;
        double span = d.along[k + 1] - d.along[k];
        // Two dense points in the same place would give a zero span; the sample then takes the
        // first of them.
        double f = span > 0 ? (target - d.along[k]) / span : 0;
        samples[static_cast<std::size_t>(i)].position = d.points[k] + (d.points[k + 1] - d.points[k]) * f;
        samples[static_cast<std::size_t>(i)].piece = d.piece[k];
    }
    samples[sampleCount].position = samples[0].position;
    samples[sampleCount].piece = samples[0].piece;
    return samples;
}

// Sums the straight lines between samples. This, not the dense arc length, is what buildTrack
// tunes, because frame builds the distance column from the same chords.
double chordLength(const std::vector<Sample>& s)
{
    double sum = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        sum += length3(s[i].position - s[i - 1].position);
    return sum;
}

// Roll added to the transported frame: one full heartline roll on the lift.
double rollAt(double s)
{
    if (s < 170 || s > 214)
        return 0;
    // The quintic has no slope and no curvature at either end, so the roll starts and stops
    // without a jerk. At 192 m t is 0.5 and the roll is half a turn; at 214 m it is a full turn,
    // which equals none.
    double t = (s - 170) / 44;
    double e = t * t * t * (t * (6 * t - 15) + 10);
    return 2 * contentPi * e;
}

// Fills tangent, distance and up from position and piece. The last sample repeats the first, so n
// counts the distinct ones.
void frame(std::vector<Sample>& s)
{
    const std::size_t n = s.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Tangents are central differences that wrap round the ring, so the closing point gets no
        // seam. Adding n before subtracting 1 keeps the unsigned index from going below zero.
        D3 next = s[(i + 1) % n].position;
        D3 prev = s[(i + n - 1) % n].position;
        s[i].tangent = unit3(next - prev);
    }
    s[n].tangent = s[0].tangent;
    // distance column: the chords
    s[0].distance = 0;
    for (std::size_t i = 1; i <= n; ++i)
        s[i].distance = s[i - 1].distance + length3(s[i].position - s[i - 1].position);
    // Up stays as vertical as the tangent allows, except through the loop, where it is carried
    // along (parallel transport) so the riders turn over; then the heartline roll is added.
    const D3 vertical{0, 1, 0};
    std::vector<D3> up(n + 1);
    D3 carried = vertical;
    int sinceLoop = -1; // samples since the loop ended, while the carried frame fades out
    const int fade = 30;
    for (std::size_t i = 0; i <= n; ++i) {
        D3 t = s[i].tangent;
        // The vertical with its part along the tangent removed. This has no direction when the
        // track itself is vertical, which happens in the loop, so the loop cannot use it.
        D3 projected = unit3(vertical - t * dot3(vertical, t));
        // Removing the new tangent's part from the last carried vector is one step of the
        // transport. It holds up well because the tangent turns little between samples.
        carried = unit3(carried - t * dot3(carried, t));
        // Piece 6 is the loop. carried enters it equal to the projected vertical and may leave it
        // tilted, so the counter is set for the fade.
        if (s[i].piece == 6) {
            up[i] = carried;
            sinceLoop = 0;
        } else if (sinceLoop >= 0 && sinceLoop < fade) {
            // The tilt left by the loop is blended out over 30 samples, about 27 m; at the last of
            // them the weight is 1 and up is the projected vertical again. The blend is cleared of
            // its tangent part, as mixing two vectors shortens them.
            ++sinceLoop;
            double w = smooth(static_cast<double>(sinceLoop) / fade);
            D3 blend = carried * (1 - w) + projected * w;
            up[i] = unit3(blend - t * dot3(blend, t));
        } else {
            up[i] = projected;
            carried = projected;
        }
        if (s[i].piece != 6 && !(sinceLoop >= 0 && sinceLoop < fade))
            carried = up[i];
    }
    for (std::size_t i = 0; i <= n; ++i) {
        double angle = rollAt(s[i].distance);
        D3 t = s[i].tangent;
        D3 u = up[i];
        // Turns u about the tangent by the roll angle. It has to follow the pass above, because a
        // rolled vector fed back into carried would count the roll again.
        s[i].up = unit3(u * detCos(angle) + cross3(t, u) * detSin(angle));
    }
    s[n].up = s[0].up;
}

// The ride's speed: launched out of the station at an even push onto the powered lift, then
// gravity with a little friction, trimmed along the skim so the loop is taken slowly, braked into
// the station.
void timeColumn(std::vector<Sample>& s)
{
    constexpr double launch = 20;    // metres of the launch push
    constexpr double liftSpeed = 15; // metres per second on the lift and the top
    constexpr double trim = 1420;    // squared speed the skim's trims take
    // First pass: finds the marks that the speed rule needs from the piece indices. It relies on
    // the distances from frame, so frame must run first.
    double liftEnd = 0, topY = 0, skimStart = 0, skimEnd = 0;
    for (const Sample& p : s) {
        if (p.piece == 2 || p.piece == 3)
            liftEnd = p.distance;
        if (p.piece == 3)
            topY = std::max(topY, p.position.y);
        // The dive levels out before it ends, so the trims start at its first low sample and not
        // at piece 5. Zero stands for not found yet.
        if (p.piece == 4 && skimStart == 0 && p.position.y <= lowRun + 0.01)
            skimStart = p.distance;
        if (p.piece == 5)
            skimEnd = p.distance;
    }
    double total = s.back().distance;
    auto speed = [&](const Sample& p) {
        double d = p.distance;
        // The squared speed grows evenly with distance, which means constant acceleration from 3
        // to 15 m/s. Halfway, at 10 m, it is sqrt(9 + 108) = 10.8 m/s.
        if (d <= launch)
            return std::sqrt(9.0 + (liftSpeed * liftSpeed - 9.0) * d / launch);
        if (d <= liftEnd)
            return liftSpeed;
        double drop = topY - p.position.y;
        // The trims take nothing before the low run, build up along it and stay at the full 1420
        // for the rest of the ride, since smooth clamps.
        double trimmed = trim * smooth((d - skimStart) / (skimEnd - skimStart));
        // An energy balance in squared speed. In the skim, a drop of 83 gives 225 + 1580 - 1420 =
        // 385 before friction, about 19.6 m/s; at the loop's top a drop of 65 leaves about 42, or
        // 6.5 m/s. High on the camelback the sum falls below zero, where the inner limit keeps the
        // root real and the floor of 4 takes over.
        double v =
            std::sqrt(std::max(0.0, liftSpeed * liftSpeed + 2 * 9.81 * drop * 0.97 - 0.06 * (d - liftEnd) - trimmed));
        // Braking starts 100 m before the end and is complete 10 m before it. The blend aims at 3,
        // which the floor then lifts to 4.
        double brake = smooth((d - (total - 100)) / 90);
        v = v * (1 - brake) + 3.0 * brake;
        return std::max(v, 4.0);
    };
    s[0].time = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        // Each step takes its length divided by the mean speed at its ends. The rule gives at
        // least 3 m/s everywhere, so the division holds and time rises from sample to sample.
        double v = 0.5 * (speed(s[i - 1]) + speed(s[i]));
        s[i].time = s[i - 1].time + (s[i].distance - s[i - 1].distance) / v;
    }
}

// Bisects the bulge, which works as long as a wider swing makes a longer track. Forty halvings of
// a range of 24 leave an interval of about 2e-11, far finer than the length check needs. Each try
// rebuilds and resamples the whole circuit.
std::vector<Sample> buildTrack()
{
    // tune the return run's outward swing until the chord length is the fixed length
    Design lo{0.0}, hi{24.0};
    auto lengthOf = [](const Design& d) { return chordLength(resample(denseLine(d))); };
    double lengthLo = lengthOf(lo), lengthHi = lengthOf(hi);
    // Both ends must bracket the target, or the bisection would settle at one end with a wrong
    // length. Changing a piece can trip this; the message gives the range that the bulge can
    // reach.
    contentCheck(lengthLo < trackLength && lengthHi > trackLength,
                 "track length range " + std::to_string(lengthLo) + " .. " + std::to_string(lengthHi));
    Design mid;
    for (int k = 0; k < 40; ++k) {
        mid.bulge = 0.5 * (lo.bulge + hi.bulge);
        if (lengthOf(mid) < trackLength)
            lo = mid;
        else
            hi = mid;
    }
    std::vector<Sample> s = resample(denseLine(mid));
    // Order matters: the time column reads the distances that frame writes.
    frame(s);
    timeColumn(s);
    return s;
}

std::vector<TrackPointRecord> trackRecords(const std::vector<Sample>& s)
{
    std::vector<TrackPointRecord> out;
    for (const Sample& p : s) {
        TrackPointRecord r;
        r.position[0] = static_cast<float>(p.position.x);
        r.position[1] = static_cast<float>(p.position.y);
        r.position[2] = static_cast<float>(p.position.z);
        r.tangent[0] = static_cast<float>(p.tangent.x);
        r.tangent[1] = static_cast<float>(p.tangent.y);
        r.tangent[2] = static_cast<float>(p.tangent.z);
        r.up[0] = static_cast<float>(p.up.x);
        r.up[1] = static_cast<float>(p.up.y);
        r.up[2] = static_cast<float>(p.up.z);
        r.distance = static_cast<float>(p.distance);
        r.time = static_cast<float>(p.time);
        out.push_back(r);
    }
    // The last record becomes a copy of the first with its own distance and time, so position,
    // tangent and up close exactly, without float differences, while the two running columns keep
    // their totals.
    out[0].distance = 0;
    out[0].time = 0;
    out.back() = out.front();
    out.back().distance = static_cast<float>(s.back().distance);
    out.back().time = static_cast<float>(s.back().time);
    return out;
}

// ---- checks -------------------------------------------------------------------------------

Vec3 pos(const TrackPointRecord& r) { return {r.position[0], r.position[1], r.position[2]}; }
Vec3 tan(const TrackPointRecord& r) { return {r.tangent[0], r.tangent[1], r.tangent[2]}; }
Vec3 upOf(const TrackPointRecord& r) { return {r.up[0], r.up[1], r.up[2]}; }

// Distance from a point to a triangle.
double pointTriangle(Vec3 p, const ContentTriangle& t)
{
    // Finds which part of the triangle is closest, a corner, an edge or the inside, and measures
    // to it. Later tests rely on the earlier ones having ruled out their regions.
    D3 a{t.a.x, t.a.y, t.a.z}, b{t.b.x, t.b.y, t.b.z}, c{t.c.x, t.c.y, t.c.z}, q{p.x, p.y, p.z};
    D3 ab = b - a, ac = c - a, ap = q - a;
    // d1 to d6 measure how far the point lies along the edges ab and ac, seen from a, b and c in
    // turn.
    double d1 = dot3(ab, ap), d2 = dot3(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return length3(q - a);
    D3 bp = q - b;
    double d3 = dot3(ab, bp), d4 = dot3(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return length3(q - b);
    // vc, vb and va weigh the corners c, b and a for the point projected into the plane. A weight
    // at or below zero puts the point beyond the opposite edge, and the two dot products then tell
    // whether it falls between that edge's ends.
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return length3(q - (a + ab * (d1 / (d1 - d3))));
    D3 cp = q - c;
    double d5 = dot3(ab, cp), d6 = dot3(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return length3(q - c);
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return length3(q - (a + ac * (d2 / (d2 - d6))));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return length3(q - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    // All three weights are positive here, so scaling them to a sum of 1 gives the foot of the
    // perpendicular.
    double denom = 1.0 / (va + vb + vc);
    D3 closest = a + ab * (vb * denom) + ac * (vc * denom);
    return length3(q - closest);
}

// Buckets triangles by x and z in 60 by 60 cells of 2 m, covering -60 to 60. Height is not split,
// so a cell holds all that stands above or below it.
struct TriangleGrid {
    std::vector<ContentTriangle> triangles;
    std::vector<std::vector<std::uint32_t>> cells = std::vector<std::vector<std::uint32_t>>(60 * 60);

    // x = 5 falls in cell (5 + 60) / 2 = 32. Values outside the area go to the border cells, so
    // the index stays valid.
    static int cell(double v) { return std::clamp(static_cast<int>(std::floor((v + 60) / 2.0)), 0, 59); }

    explicit TriangleGrid(std::vector<ContentTriangle> list) : triangles(std::move(list))
    {
        for (std::uint32_t i = 0; i < triangles.size(); ++i) {
            const ContentTriangle& t = triangles[i];
            // Boxes are widened by 1 m, the same distance at which nearest stops looking. A
            // triangle that close to a point is therefore listed in the point's own cell, and one
            // lookup is enough.
            int x0 = cell(std::min({t.a.x, t.b.x, t.c.x}) - 1.0), x1 = cell(std::max({t.a.x, t.b.x, t.c.x}) + 1.0);
            int z0 = cell(std::min({t.a.z, t.b.z, t.c.z}) - 1.0), z1 = cell(std::max({t.a.z, t.b.z, t.c.z}) + 1.0);
            // A box of 20 by 20 cells, 40 m square, is the largest kept. A bigger triangle takes
            // no part in nearest, so one that comes near the track must be split to be checked.
            if ((x1 - x0 + 1) * (z1 - z0 + 1) > 400)
                continue; // the large ground and pool pieces are far below the track
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x)
                    cells[static_cast<std::size_t>(x + z * 60)].push_back(i);
        }
    }

    // Returns the distance or 1.0, whichever is smaller. Callers may only compare it with limits
    // below 1; raising a limit above that needs a larger cap and wider boxes.
    double nearest(Vec3 p) const
    {
        double best = 1.0;
        for (std::uint32_t i : cells[static_cast<std::size_t>(cell(p.x) + cell(p.z) * 60)])
            best = std::min(best, pointTriangle(p, triangles[i]));
        return best;
    }
};

void checkTrack(const std::vector<TrackPointRecord>& track, const TriangleGrid& landscape)
{
    // The track is checked on its own first, then along the rider's path against the landscape.
    // The messages carry an index or a distance that leads to the spot.
    contentCheck(track.size() >= 100 && track.size() <= 9000, "rail count");
    contentCheck(track[0].distance == 0 && track[0].time == 0, "rail count start");
    contentCheck(track[0].position[1] > 3.8f, "first point above 3.8 m");
    for (std::size_t i = 0; i < track.size(); ++i) {
        const TrackPointRecord& p = track[i];
        contentCheck(std::fabs(p.position[0]) <= 48 && std::fabs(p.position[2]) <= 48 && p.position[1] >= 3 &&
                         p.position[1] <= 97,
                     "rail frame position at " + std::to_string(i));
        // Riders and models are placed from tangent and up alone, so both must be of unit length
        // and at right angles.
        contentCheck(std::fabs(vectorLength(tan(p)) - 1) < 0.001f && std::fabs(vectorLength(upOf(p)) - 1) < 0.001f &&
                         std::fabs(dot(tan(p), upOf(p))) < 0.001f,
                     "rail frame vectors at " + std::to_string(i));
        if (i == 0)
            continue;
        const TrackPointRecord& q = track[i - 1];
        float dd = p.distance - q.distance;
        float dt = p.time - q.time;
        contentCheck(dd > 0.02f && dd <= 1 && dt > 0.0001f && dt <= 1, "rail continuity steps at " + std::to_string(i));
        // The distance column must match the real gaps, as speeds and positions along the ride are
        // read from it.
        contentCheck(std::fabs(vectorLength(pos(p) - pos(q)) - dd) < 0.01f,
                     "rail continuity chord at " + std::to_string(i));
        // 0.93 allows a turn of about 21 degrees between neighbours, for heading and for roll.
        contentCheck(dot(tan(q), tan(p)) > 0.93f && dot(upOf(q), upOf(p)) > 0.93f,
                     "rail continuity turn at " + std::to_string(i));
        // camera steadiness: forward change per 1/60 s frame
        double perFrame = vectorLength(tan(p) - tan(q)) * (1.0 / 60.0) / dt;
        // A change of 0.1 in the tangent over 0.05 s comes to 0.033 per frame. The same bend taken
        // faster gives more, so the limit ties the shape to the speed rule.
        contentCheck(perFrame < 0.22, "view steadiness at " + std::to_string(i));
    }
    const TrackPointRecord& first = track.front();
    const TrackPointRecord& last = track.back();
    contentCheck(vectorLength(pos(last) - pos(first)) < 0.01f && dot(upOf(first), upOf(last)) > 0.999f &&
                     dot(tan(first), tan(last)) > 0.999f && last.time < 240,
                 "circuit closure");
    contentCheck(std::fabs(last.distance - trackLength) <= 0.05, "track length " + std::to_string(last.distance));

    double lowEye = 1e9, highEye = -1e9;
    bool rollDown = false, rollUp = false, loopDown = false;
    for (const TrackPointRecord& p : track) {
        Vec3 t = tan(p), u = upOf(p);
        // The eye sits 2.4 m from the track point along up and a little ahead, so it swings below
        // the track when the riders are upside down.
        Vec3 eye = pos(p) + u * 2.4f + t * 0.545f;
        lowEye = std::min(lowEye, static_cast<double>(eye.y));
        highEye = std::max(highEye, static_cast<double>(eye.y));
        contentCheck(eye.y > 0 && eye.y < 100 && std::max(std::fabs(eye.x), std::fabs(eye.z)) < 50,
                     "rider eye in the park");
        Vec3 right = normalise(cross(t, u));
        double camUp = cross(t, right).y;
        (void)camUp;
        double upY = u.y;
        // The window leaves a few metres on either side of the span used by rollAt. Both an
        // inverted and an upright sample must turn up in it.
        if (p.distance > 164 && p.distance < 216) {
            rollDown = rollDown || upY < -0.9;
            rollUp = rollUp || upY > 0.9;
        }
        if (p.distance > 371 && p.distance < 491)
            loopDown = loopDown || upY < -0.9;
        // clearance of the rider envelope against the landscape
        Vec3 side = normalise(cross(u, t));
        // Six probes span the rider's space at two heights. The rails, part of the landscape, lie
        // at 1.17 to each side: from the outer lower probe that is 0.23 across and 0.82 down,
        // about 0.85, so they pass the limit of 0.38.
        for (double lateral : {-0.94, 0.0, 0.94})
            for (double height : {0.82, 2.19}) {
                Vec3 probe = pos(p) + side * static_cast<float>(lateral) + u * static_cast<float>(height);
                contentCheck(landscape.nearest(probe) >= 0.38, "track clearance at " + std::to_string(p.distance));
            }
        contentCheck(landscape.nearest(eye) >= 0.39, "rider eye clearance at " + std::to_string(p.distance));
    }
    // The top at about 92 and the lowest run at about 4 both carry the eye 2.4 higher, so the span
    // is near 88.
    contentCheck(highEye - lowEye > 84, "eye height span " + std::to_string(highEye - lowEye));
    contentCheck(rollDown && rollUp, "full roll between 164 and 216 m");
    contentCheck(loopDown, "inversion between 371 and 491 m");
}

// ---- landscape ----------------------------------------------------------------------------

void addTrackLooks(ElementList& land, const std::vector<TrackPointRecord>& track)
{
    // Rails and spine are offset along each sample's own side and up vectors, so they twist with
    // the roll and the loop. Neighbouring bars share their end points, and the repeated last
    // record closes the ring.
    Paint rail{0xd8b060, 7};
    Paint spine{0x2a3a6a, 7};
    for (std::size_t i = 1; i < track.size(); ++i) {
        const TrackPointRecord& a = track[i - 1];
        const TrackPointRecord& b = track[i];
        Vec3 sa = normalise(cross(upOf(a), tan(a))), sb = normalise(cross(upOf(b), tan(b)));
        for (float lateral : {-1.17f, 1.17f})
            land.bar(pos(a) + sa * lateral, pos(b) + sb * lateral, 0.1, 0.1, rail);
        land.bar(pos(a) - upOf(a) * 0.32f, pos(b) - upOf(b) * 0.32f, 0.3, 0.22, spine);
        // A cross tie at every third sample, about 2.7 m apart, just under the rails.
        if (i % 3 == 0)
            land.bar(pos(a) + sa * -1.17f - upOf(a) * 0.05f, pos(a) + sa * 1.17f - upOf(a) * 0.05f, 0.12, 0.1, spine);
    }
}

// Vertical supports where nothing else passes near the post, spokes from the central mast for
// the lift coils.
void addSupports(ElementList& land, const std::vector<TrackPointRecord>& track)
{
    // Looks at every seventh sample, about 6.4 m apart, and stops before the repeated last one.
    // Tilted and rolling stretches are passed over, as a post from below would not meet the
    // underside there.
    for (std::size_t i = 0; i + 1 < track.size(); i += 7) {
        const TrackPointRecord& p = track[i];
        Vec3 u = upOf(p);
        if (u.y < 0.85f || rollAt(p.distance) != 0)
            continue;
        Vec3 top = pos(p) - u * 0.45f;
        bool clear = true;
        // A post is refused if another stretch of track passes within 3.2 m of it sideways and is
        // lower than 3.5 m above its top. Stretches within 4 m along the track count as the post's
        // own.
        for (const TrackPointRecord& q : track) {
            if (std::fabs(q.distance - p.distance) < 4)
                continue;
            double dx = q.position[0] - top.x, dz = q.position[2] - top.z;
            if (dx * dx + dz * dz < 3.2 * 3.2 && q.position[1] < top.y + 3.5)
                clear = false;
        }
        double r = std::sqrt(top.x * top.x + top.z * top.z);
        if (clear) {
            // Inside radius 31.65 the post stands in the pool and goes down to its surface at
            // -0.4; outside it stands on the deck.
            double foot = r < 31.65 ? -0.4 : 0.0;
            land.bar(vec(top.x, foot, top.z), top, 0.32, 0.32, {0x3a4a7a, 7});
        } else if (std::fabs(r - helixRadius) < 0.5 && top.y > 8) {
            // a lift coil: a spoke to the central mast, just under the track
            Vec3 inward = normalise(vec(-top.x, 0, -top.z));
            // Scales the track point to 1.3 from the axis, the mast's radius at its foot: at r =
            // 15, k is 0.087. The spoke runs level and starts 0.6 m inside the track's centre
            // line.
            float k = 1.3f / static_cast<float>(r);
            land.bar(top + inward * 0.6f - vec(0, 0.1, 0), vec(top.x * k, top.y - 0.1, top.z * k), 0.22, 0.22,
                     {0x3a4a7a, 7});
        }
    }
    // the central mast: a pale spire with lit collars, tapering to a beacon over the park
    land.tube(vec(0, -0.4, 0), vec(0, 93, 0), 1.3, 1.1, 24, {0x8fa8d0, 7});
    for (int k = 0; k < 15; ++k) {
        // The collars follow the mast's taper with 0.05 to spare. The lowest, at height 3, has
        // radius 1.343 and the highest stands at 89.8.
        double y = 3 + 6.2 * k, r = 1.3 - 0.2 * (y + 0.4) / 93.4 + 0.05;
        land.tube(vec(0, y, 0), vec(0, y + 0.35, 0), r, r, 24, {0x6ff0ff, 4});
    }
    land.tube(vec(0, 93, 0), vec(0, 99, 0), 1.1, 0.05, 24, {0xd8b060, 7});
    land.blob(vec(0, 96.2, 0), vec(0.5, 0.5, 0.5), 12, 6, 0, {0xfff0c0, 4});
}

// The deck is a ring of 96 wedges from radius 31.65 to 60 with an edge down to -0.4, where the
// pool begins. Every fourth wedge carries a lamp, 24 in all.
void addPier(ElementList& land)
{
    const int segments = 96;
    for (int i = 0; i < segments; ++i) {
        double a0 = i * 2 * contentPi / segments, a1 = (i + 1) * 2 * contentPi / segments;
        auto at = [](double a, double r, double y) { return vec(r * detCos(a), y, r * detSin(a)); };
        land.quad(at(a0, 31.65, 0), at(a0, 60, 0), at(a1, 60, 0), at(a1, 31.65, 0),
                  {i % 2 ? 0xa8784au : 0x9a6c42u, 13});
        land.quad(at(a0, 31.65, -0.4), at(a0, 31.65, 0), at(a1, 31.65, 0), at(a1, 31.65, -0.4), {0x6a4a30, 13});
        if (i % 4 == 0) {
            Vec3 lamp = at(a0, 49, 0);
            land.tube(lamp, lamp + vec(0, 3.2, 0), 0.08, 0.06, 6, {0xd8b060, 7});
            land.blob(lamp + vec(0, 3.35, 0), vec(0.22, 0.22, 0.22), 8, 4, 0, {0xffd885, 24});
        }
    }
    // Half the width is 15.85, so the band runs from -0.05 to 31.65: it covers the centre without
    // a hole and meets the edge of the deck.
    land.arc(vec(0, -0.4, 0), vec(1, 0, 0), vec(0, 0, -1), 15.8, 31.7, 96, 2 * contentPi, 0, {0x1a5f88, 6});
    // pool rail, the fountain base in the pool
    for (int i = 0; i < 48; ++i) {
        double a = i * 2 * contentPi / 48;
        Vec3 p = vec(31.9 * detCos(a), 0, 31.9 * detSin(a));
        land.bar(p, p + vec(0, 1.0, 0), 0.06, 0.06, {0xd8b060, 7});
    }
    land.arc(vec(0, 1.0, 0), vec(1, 0, 0), vec(0, 0, 1), 31.9, 0.08, 96, 2 * contentPi, 0, {0xd8b060, 7});
    // The point (8, 22) under the same 45 degree turn as the ride feet, about (21.2, 9.9). That is
    // 23.4 m from the centre, inside the pool.
    Vec3 fountain = vec(0.7071068 * (8 + 22), 0, 0.7071068 * (22 - 8));
    land.tube(fountain + vec(0, -0.4, 0), fountain + vec(0, 0.22, 0), 2.2, 2.0, 24, {0xe8e0d0, 13});
    land.tube(fountain + vec(0, 0.22, 0), fountain + vec(0, 1.6, 0), 0.35, 0.2, 12, {0xd8b060, 7});
}

void addRides(ElementList& land)
{
    // Sun Wheel: A-frame legs beside the wheel plane
    Vec3 axle = vec(0.7071068, 0, 0.7071068);
    // axle and plane are the wheel model's z and x directions after a turn of pi / 4, the yaw used
    // for the preview, so the legs stand clear on both sides of the wheel.
    Vec3 plane = vec(0.7071068, 0, -0.7071068);
    for (float side : {-1.8f, 1.8f}) {
        Vec3 hub = wheelHub + axle * side;
        // Each end of the axle has two legs that reach the deck 7 m to either side. buildOrbitPier
        // repeats these offsets for the obstacles.
        for (float spread : {-7.0f, 7.0f})
            land.bar(hub, vec(hub.x, 0, hub.z) + plane * spread, 0.5, 0.5, {0xe8e0f0, 7});
    }
    land.tube(wheelHub - axle * 2.0f, wheelHub + axle * 2.0f, 0.6, 0.6, 16, {0xd8b060, 7});
    // Rocket Drop mast and its foot
    land.tube(towerFoot, towerFoot + vec(0, 46, 0), 2.6, 2.2, 24, {0xd84a3a, 14});
    land.blob(towerFoot + vec(0, 47.5, 0), vec(1.6, 2.6, 1.6), 16, 8, 0, {0xffd885, 4});
    land.tube(towerFoot, towerFoot + vec(0, 0.6, 0), 6.0, 6.0, 32, {0x4a4a6a, 13});
    // Tide Swings pole
    land.tube(swingsFoot, swingsFoot + vec(0, 9.5, 0), 0.7, 0.55, 16, {0x3fa0c0, 7});
    land.tube(swingsFoot, swingsFoot + vec(0, 0.4, 0), 3.0, 3.0, 24, {0x4a4a6a, 13});
    // boarding kiosks at the four stations and the coaster's platform
    for (const Vec3& site : sites) {
        land.block(site + vec(-1.4, 0, -1.4), site + vec(1.4, 0.15, 1.4), {0x2a3a6a, 14});
        land.tube(site + vec(0, 0.15, 0), site + vec(0, 2.4, 0), 0.12, 0.12, 8, {0xd8b060, 7});
        land.blob(site + vec(0, 2.6, 0), vec(0.3, 0.3, 0.3), 10, 5, 0, {0xffd885, 24});
    }
}

void addPlatform(ElementList& land, const std::vector<TrackPointRecord>& track)
{
    // Follows the first 12 m of track, about thirteen samples, with one quad per step.
    for (std::size_t i = 1; i < track.size() && track[i].distance < 12; ++i) {
        const TrackPointRecord& a = track[i - 1];
        const TrackPointRecord& b = track[i];
        Vec3 sa = normalise(cross(upOf(a), tan(a))), sb = normalise(cross(upOf(b), tan(b)));
        // the outer side (away from the pool centre)
        float sign = dot(sa, pos(a)) > 0 ? 1.0f : -1.0f;
        // The platform starts 1.75 m from the centre line, outside the rail at 1.17, and is 2.75 m
        // wide.
        Vec3 p0 = pos(a) + sa * (1.75f * sign), p1 = pos(a) + sa * (4.5f * sign);
        Vec3 p2 = pos(b) + sb * (4.5f * sign), p3 = pos(b) + sb * (1.75f * sign);
        Vec3 lift = vec(0, 0.2, 0);
        land.quad(p0 + lift, p1 + lift, p2 + lift, p3 + lift, {0x2a3a6a, 14});
        if (i % 3 == 0)
            land.bar(vec(p1.x, 0, p1.z), p1 + lift, 0.2, 0.2, {0x3a4a7a, 7});
    }
}

// ---- ride models --------------------------------------------------------------------------

ElementList car(bool locomotive)
{
    ElementList m;
    Paint body{locomotive ? 0xd84a3au : 0x3a6ad8u, 7};
    Paint trim{0xd8b060, 7};
    m.block(vec(-0.95, 0.15, -1.6), vec(0.95, 0.85, 1.6), body);
    m.block(vec(-0.8, 0.85, -1.3), vec(0.8, 1.15, 0.4), {0x1a2340, 0});
    m.block(vec(-0.95, 0.85, 0.4), vec(0.95, 1.35, 0.7), body);
    m.bar(vec(-0.95, 0.9, -1.3), vec(-0.95, 0.9, 1.4), 0.08, 0.08, trim);
    m.bar(vec(0.95, 0.9, -1.3), vec(0.95, 0.9, 1.4), 0.08, 0.08, trim);
    if (locomotive) {
        m.blob(vec(0, 0.6, 1.7), vec(0.9, 0.5, 0.8), 14, 8, 0, body);
        m.blob(vec(0, 0.75, 2.3), vec(0.3, 0.3, 0.2), 10, 6, 0, {0xffd885, 24});
    }
    for (float x : {-0.8f, 0.8f})
        for (float z : {-1.2f, 1.2f})
            m.tube(vec(x - 0.12, 0.05, z), vec(x + 0.12, 0.05, z), 0.18, 0.18, 12, {0x303030, 7});
    return m;
}

} // namespace

// The track is built first because looks, supports and platform are laid along it. The clearance
// check comes after the last addition to the landscape; anything added later would go unchecked.
WorldContent buildOrbitPier()
{
    WorldContent content;
    content.world = 3;
    content.slug = "orbit-pier";
    content.definition = pierDefinition;

    std::vector<Sample> samples = buildTrack();
    std::vector<TrackPointRecord> track = trackRecords(samples);

    ElementList& land = content.landscape;
    addPier(land);
    addRides(land);
    addTrackLooks(land, track);
    addSupports(land, track);
    addPlatform(land, track);
    checkTrack(track, TriangleGrid(expandElements(land)));

    // obstacles: the ride feet on the pier ring
    content.obstacles.push_back({towerFoot.x, 0, towerFoot.z, 3.0f});
    content.obstacles.push_back({swingsFoot.x, 0, swingsFoot.z, 1.0f});
    Vec3 axle = vec(0.7071068, 0, 0.7071068), plane = vec(0.7071068, 0, -0.7071068);
    for (float side : {-1.8f, 1.8f})
        for (float spread : {-7.0f, 7.0f}) {
            // These are the leg feet from addRides. The height is written as 0, as the sum still
            // carries the hub's 15.5.
            Vec3 foot = wheelHub + axle * side + plane * spread;
            content.obstacles.push_back({quantise(foot.x), 0, quantise(foot.z), 0.6f});
        }
    Vec3 spawn = vec(-24.536605, 0, -24.536605);
    for (const ObstacleRecord& o : content.obstacles) {
        double dx = o.x - spawn.x, dz = o.z - spawn.z;
        // Keeps a gap of 2.5 m between an obstacle's rim and the spawn.
        contentCheck(std::sqrt(dx * dx + dz * dz) >= o.radius + 2.5, "obstacle near the spawn");
        for (const Vec3& site : sites) {
            double sx = o.x - site.x, sz = o.z - site.z;
            contentCheck(std::sqrt(sx * sx + sz * sz) > o.radius + 0.67 + 2.7, "blocked boarding point");
        }
    }
    for (const Vec3& site : sites) {
        double r = std::sqrt(site.x * site.x + site.z * site.z);
        // Sites must lie on the deck, past the pool's edge at 31.65 with some margin. Moon Loop is
        // about 37.2 m out.
        contentCheck(site.y == 0 && r > 32.3 && std::fabs(site.x) <= 49 && std::fabs(site.z) <= 49, "boarding point");
    }
    addRecordEntry(content, "rides/track", track);

    ElementList locomotive = car(true), carriage = car(false);
    addModelEntry(content, "locomotive", locomotive, 65000);
    addModelEntry(content, "carriage", carriage, 65000);

    ElementList wheel;
    // The wheel is modelled round the origin in the xy plane with its axle along z, so it can be
    // spun in place and then turned to its site.
    wheel.arc(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0), wheelRadius, 0.45, 128, 2 * contentPi, 0, {0xe8e0f0, 7});
    wheel.arc(vec(0, 0, 0.6), vec(1, 0, 0), vec(0, 1, 0), wheelRadius - 0.4, 0.3, 128, 2 * contentPi, 0,
              {0xffd885, 24});
    for (int k = 0; k < 16; ++k) {
        // Sixteen steps of pi / 8 make the full circle, so opposite spokes line up.
        double a = k * contentPi / 8;
        wheel.bar(vec(0, 0, 0), vec(wheelRadius * detCos(a), wheelRadius * detSin(a), 0), 0.16, 0.16, {0xe8e0f0, 7});
    }
    wheel.tube(vec(0, 0, -0.8), vec(0, 0, 0.8), 1.0, 1.0, 20, {0xd8b060, 7});
    addModelEntry(content, "wheel", wheel, 65000);

    // An open gondola: the rider's eye (0.57 m up) looks out over the tub's rim, and the canopy
    // rides on four slim corner posts high enough to stay above the view.
    ElementList cabin;
    cabin.blob(vec(0, -0.35, 0), vec(1.0, 0.55, 0.8), 16, 8, 0, {0x3fa0c0, 7});
    cabin.arc(vec(0, 0.18, 0), vec(1, 0, 0), vec(0, 0, 1), 0.72, 0.08, 24, 2 * contentPi, 0, {0xd8b060, 7});
    for (double x : {-0.55, 0.55})
        for (double z : {-0.45, 0.45})
            cabin.bar(vec(x, 0.1, z), vec(x * 0.9, 1.95, z * 0.9), 0.05, 0.05, {0xd8b060, 7});
    cabin.blob(vec(0, 2.05, 0), vec(0.78, 0.2, 0.68), 14, 6, 0, {0xd84a3a, 7});
    cabin.bar(vec(0, 2.2, 0), vec(0, 2.6, 0), 0.08, 0.08, {0xd8b060, 7});
    addModelEntry(content, "cabin", cabin, 65000);

    ElementList seats;
    seats.block(vec(-0.3, 0.45, -0.3), vec(0.3, 0.55, 0.3), {0xd84a3a, 7});
    seats.block(vec(-0.3, 0.55, -0.35), vec(0.3, 1.3, -0.25), {0xd84a3a, 7});
    seats.bar(vec(-0.28, 1.2, 0.0), vec(0.28, 1.2, 0.0), 0.06, 0.06, {0xd8b060, 7});
    seats.bar(vec(0, 0.45, -0.3), vec(0, 0.0, -0.3), 0.1, 0.1, {0x3a4a7a, 7});
    addModelEntry(content, "drop-seats", seats, 65000);

    ElementList canopy;
    // A cone that narrows from 5.4 at the rim to 0.5; the ribs and lamps sit at 5.08, just inside
    // the rim.
    canopy.tube(vec(0, 0, 0), vec(0, 1.6, 0), 5.4, 0.5, 32, {0x3fa0c0, 7});
    for (int k = 0; k < 16; ++k) {
        double a = k * contentPi / 8;
        canopy.bar(vec(0, 0.2, 0), vec(5.08 * detCos(a), 0, 5.08 * detSin(a)), 0.1, 0.1, {0xd8b060, 7});
        canopy.blob(vec(5.08 * detCos(a), -0.05, 5.08 * detSin(a)), vec(0.18, 0.18, 0.18), 8, 4, 0, {0xffd885, 24});
    }
    addModelEntry(content, "canopy", canopy, 65000);

    ElementList chair;
    // A bucket seat hung between its two chains (at x +-0.46) on a frame below the seat, nothing
    // near the rider's eye; both faces of the backrest are padded, as the next rider sees its back.
    chair.block(vec(-0.27, 0.44, -0.22), vec(0.27, 0.52, 0.27), {0xffb533, 7});
    chair.block(vec(-0.26, 0.52, -0.29), vec(0.26, 0.9, -0.23), {0xffb533, 7});
    // The pads are sunk into the backrest and stand out by about 0.004. That is four grid steps
    // after quantise; a smaller step could vanish and leave two faces in one plane.
    chair.block(vec(-0.2, 0.56, -0.231), vec(0.2, 0.85, -0.226), {0x1d3f66, 0});
    chair.block(vec(-0.2, 0.56, -0.294), vec(0.2, 0.85, -0.289), {0x1d3f66, 0});
    chair.block(vec(-0.21, 0.521, -0.17), vec(0.21, 0.53, 0.22), {0x1d3f66, 0});
    for (double x : {-0.46, 0.46}) {
        chair.bar(vec(x, 0.13, 0), vec(x, 0.56, 0), 0.035, 0.035, {0xd8b060, 7});
        chair.bar(vec(x, 0.48, -0.26), vec(x, 0.48, 0.3), 0.03, 0.03, {0xd8b060, 7});
    }
    chair.bar(vec(-0.46, 0.48, 0), vec(0.46, 0.48, 0), 0.03, 0.03, {0xd8b060, 7});
    chair.bar(vec(-0.27, 0.9, -0.26), vec(0.27, 0.9, -0.26), 0.03, 0.07, {0xd8b060, 7});
    addModelEntry(content, "chair", chair, 65000);

    // the preview: the train on the lift, the wheel, the park from the south-west rim
    content.previewExtras.append(wheel.placed(wheelHub, contentPi / 4));
    content.previewExtras.append(canopy.placed(swingsFoot + vec(0, 9, 0), 0));
    for (int i = 0; i < 4; ++i) {
        // Records 120, 116, 112 and 108, so each car is about 3.6 m behind the one before, a
        // little more than its length of 3.2 m.
        const TrackPointRecord& p = track[static_cast<std::size_t>(120 - 4 * i)];
        Vec3 f = tan(p);
        // x comes first because a yaw turns +z to (sin, 0, cos). Only the heading is used, so the
        // preview cars stay level on the climb.
        double yaw = detAtan2(f.x, f.z);
        content.previewExtras.append((i == 0 ? locomotive : carriage).placed(pos(p), yaw));
    }
    content.camera.eye = vec(-47, 14, -47);
    content.camera.target = vec(4, 36, 6);
    content.camera.fieldOfView = 1.05;
    // Sky and fog colours repeat those in pierDefinition, while the preview's fog density is its
    // own value.
    content.camera.skyTop = 0x020d28;
    content.camera.skyHorizon = 0x0d2855;
    content.camera.fog = 0x102851;
    content.camera.fogDensity = 0.004;
    content.camera.sun = vec(0.6, 0.68, -0.39);
    content.atlas = {22, 1, 0, 0.45};
    content.sound = {22, 220.0, 3};
    return content;
}

} // namespace talq
