// Zirivivide Vuverada ("bounceback"): a sunlit glass-roofed clinic on an island in a turquoise
// sea. South to north: the front hall with reception, the exam band (Echo Room, Halo Room, the
// lounge and the Sun court), the pod corridor with the inspection wells, the three treatment
// rooms (Tonic bar, Seabreeze Ward, Core surgery) and the return corridor. Partitions are the
// walls; the ten doors of the rules sit in gaps of those walls.
#include "tools/content/WorldKit.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace talq {

namespace {

const Vec3 spawnPoint = {0, 0, -38};
const double doors[10][2] = {{-8, -14}, {8, -14}, {-8, 2},   {8, 2},  {-22, 10},
                             {0, 10},   {22, 10}, {-22, 30}, {0, 30}, {22, 30}};

ClinicPartitionRecord wall(double cx, double cz, double hx, double hz)
{
    return {quantise(cx), quantise(cz), quantise(hx), quantise(hz)};
}

std::vector<ClinicPartitionRecord> clinicPartitions()
{
    std::vector<ClinicPartitionRecord> list;
    const double t = 0.15;
    // door lines: z -14 and 2 with the exam-room doors, z 10 and 30 with the treatment doors
    for (double z : {-14.0, 2.0}) {
        list.push_back(wall(-12.1, z, 1.9, t));
        list.push_back(wall(0, z, 5.8, t));
        list.push_back(wall(12.1, z, 1.9, t));
    }
    for (double z : {10.0, 30.0}) {
        list.push_back(wall(-34.1, z, 9.9, t));
        list.push_back(wall(-11, z, 8.8, t));
        list.push_back(wall(11, z, 8.8, t));
        list.push_back(wall(34.1, z, 9.9, t));
    }
    // exam rooms and treatment rooms
    for (double x : {-14.0, -2.0, 2.0, 14.0})
        list.push_back(wall(x, -6, t, 8));
    for (double x : {-32.0, -12.0, 12.0, 32.0})
        list.push_back(wall(x, 20, t, 10));
    // the rapid-care pod and the railed inspection wells
    list.push_back(wall(0, 5.364, 1.1, 1.1));
    list.push_back(wall(-15, 6, 1.5, 1.5));
    list.push_back(wall(15, 6, 1.5, 1.5));
    // front hall furniture
    list.push_back(wall(0, -23.2, 3.2, 1.2)); // reception desk
    for (double x : {-20.0, 20.0}) {
        list.push_back(wall(x, -17.6, 2.7, 0.4)); // benches
        list.push_back(wall(x, -28.4, 2.7, 0.4));
    }
    list.push_back(wall(-28.8, -23.05, 0.8, 3.55)); // aquariums
    list.push_back(wall(28.8, -23.05, 0.8, 3.55));
    list.push_back(wall(-5.69, -25.42, 0.45, 0.45)); // armchairs
    list.push_back(wall(5.69, -25.42, 0.45, 0.45));
    // ward beds, the tonic bar counter, the surgical table
    for (double x : {-6.9, 6.9})
        for (double z : {15.0, 20.0, 25.0})
            list.push_back(wall(x, z, 1.2, 0.55));
    list.push_back(wall(-23.7, 19, 0.5, 3));
    list.push_back(wall(22.5, 20.4, 1.2, 0.9));
    return list;
}

// The low partitions' furniture: benches, beds, the tonic counter, the surgical table, the pod
// plinth and the well rails. Each piece keeps inside its partition and no two faces share a plane.
void addFurniture(ElementList& land)
{
    const Paint seat{0x30b0d0, 0}, frame{0xd0d0d8, 7}, linen{0xf4f4fa, 0}, trim{0xffd84a, 21};
    auto legs = [&](double x0, double z0, double x1, double z1, double top) {
        for (double x : {x0, x1})
            for (double z : {z0, z1})
                land.bar(vec(x, 0, z), vec(x, top, z), 0.06, 0.06, frame);
    };
    // waiting benches: the sitters face away from the backrest
    for (double x : {-20.0, 20.0})
        for (double z : {-17.6, -28.4}) {
            double back = z > -23 ? 1.0 : -1.0;
            legs(x - 2.55, z - 0.3, x + 2.55, z + 0.3, 0.4);
            land.block(vec(x - 2.65, 0.4, z - 0.38), vec(x + 2.65, 0.48, z + 0.38), seat);
            land.block(vec(x - 2.65, 0.48, z + back * 0.3 - 0.05), vec(x + 2.65, 0.95, z + back * 0.3 + 0.05), seat);
            land.bar(vec(x - 2.65, 0.97, z + back * 0.3), vec(x + 2.65, 0.97, z + back * 0.3), 0.05, 0.12, trim);
        }
    // ward beds: frame, mattress and sheet, the headboard by the wall
    for (double x : {-6.9, 6.9})
        for (double z : {15.0, 20.0, 25.0}) {
            double head = x < 0 ? -1.0 : 1.0;
            legs(x - 1.1, z - 0.47, x + 1.1, z + 0.47, 0.5);
            land.block(vec(x - 1.15, 0.5, z - 0.52), vec(x + 1.15, 0.6, z + 0.52), frame);
            land.block(vec(x - 1.1, 0.6, z - 0.5), vec(x + 1.1, 0.82, z + 0.5), {0x8ac8e0, 0});
            land.block(vec(x - 1.08, 0.82, z - 0.48), vec(x + 1.08, 0.88, z + 0.48), linen);
            land.block(vec(x + head * 1.12, 0.5, z - 0.5), vec(x + head * 1.19, 1.35, z + 0.5), trim);
        }
    // the tonic bar counter: a teal front, a white top with a lip
    land.block(vec(-24.15, 0, 16.05), vec(-23.25, 0.84, 21.95), {0x30b0d0, 0});
    land.block(vec(-24.2, 0.84, 16.0), vec(-23.2, 0.9, 22.0), {0xf0f0f0, 14});
    land.block(vec(-23.24, 0.06, 16.1), vec(-23.21, 0.7, 21.9), trim);
    // the surgical table: a column on a foot, the padded top
    land.tube(vec(22.5, 0, 20.4), vec(22.5, 0.06, 20.4), 0.7, 0.6, 24, frame);
    land.tube(vec(22.5, 0.06, 20.4), vec(22.5, 0.7, 20.4), 0.22, 0.18, 16, frame);
    land.block(vec(21.35, 0.7, 19.55), vec(23.65, 0.78, 21.25), frame);
    land.block(vec(21.4, 0.78, 19.6), vec(23.6, 0.9, 21.2), {0x30b0d0, 0});
    // the three tonic tanks behind the bar: the bubbles rise over their front faces
    for (int i = 0; i < 3; ++i) {
        const Vec3 tank = vec(-26.7, 2.574, 19 + 2.72 * (i - 1));
        land.tube(vec(tank.x, 0, tank.z), vec(tank.x, 1.72, tank.z), 0.3, 0.22, 16, frame);
        land.tube(vec(tank.x, 1.6, tank.z), vec(tank.x, 1.78, tank.z), 0.62, 0.62, 24, trim);
        land.blob(tank, vec(0.86, 0.86, 0.86), 24, 14, 0, {0x8fd45a, 0});
        land.arc(tank, vec(1, 0, 0), vec(0, 0, -1), 0.9, 0.05, 32, 2 * contentPi, 0, trim);
        land.tube(vec(tank.x, 3.38, tank.z), vec(tank.x, 3.56, tank.z), 0.4, 0.3, 20, trim);
    }
    // the rapid-care pod's plinth inside its glass, and the rails round the inspection wells
    land.tube(vec(0, 0, 5.364), vec(0, 0.12, 5.364), 1.05, 1.05, 24, frame);
    for (double x : {-15.0, 15.0}) {
        const Vec3 a = vec(x - 1.45, 0, 4.55), b = vec(x + 1.45, 0, 4.55), c = vec(x + 1.45, 0, 7.45),
                   d = vec(x - 1.45, 0, 7.45);
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}})
            addRailing(land, from, to, 0.9, frame);
    }
}

// Each room's own colour: the dado along its walls and the inlay in its floor.
std::uint32_t roomColour(double x, double z)
{
    if (z < -14 || (z > 2 && z < 10) || z > 30)
        return 0x30b0d0; // the front hall and the corridors
    if (z < 2)
        return x < -14 ? 0xe8906a : x < -2 ? 0x9a7ad8 : x < 2 ? 0x30b0d0 : x < 14 ? 0xf27a8a : 0x8ac84a;
    return x < -12 ? 0x5ab84a : x < 12 ? 0x5aa8e0 : 0x2a8aa0;
}

// The walls' dados in their rooms' colours under a white rail with framed pictures above, the
// rooms' floor inlays, and the front hall galleries hung from the roof frame behind their rails.
void addRoomDressing(ElementList& land, const std::vector<ClinicPartitionRecord>& parts)
{
    const Paint rail{0xf4f4fa, 7};
    auto pastel = [](std::uint32_t c) {
        std::uint32_t out = 0;
        for (int k = 0; k < 24; k += 8)
            out |= ((((c >> k) & 0xffu) + 2 * ((0xe8e0d4u >> k) & 0xffu)) / 3) << k;
        return out;
    };
    for (const ClinicPartitionRecord& w : parts) {
        if (!((w.hx > 1.6 || w.hz > 1.6) && (w.hx < 0.2 || w.hz < 0.2)))
            continue;
        const bool alongX = w.hz < 0.2;
        for (double side : {-1.0, 1.0}) {
            const double face = (alongX ? w.cz + side * w.hz : w.cx + side * w.hx);
            const double a0 = (alongX ? w.cx - w.hx : w.cz - w.hz) + 0.005,
                         a1 = (alongX ? w.cx + w.hx : w.cz + w.hz) - 0.005;
            const double mid = 0.5 * (a0 + a1);
            const Paint dado{alongX ? roomColour(mid, face + side) : roomColour(face + side, mid), 0};
            auto span = [&](double b0, double b1, double y0, double y1, double proud, Paint paint) {
                const double f0 = face, f1 = face + side * proud;
                if (alongX)
                    land.block(vec(b0, y0, std::min(f0, f1)), vec(b1, y1, std::max(f0, f1)), paint);
                else
                    land.block(vec(std::min(f0, f1), y0, b0), vec(std::max(f0, f1), y1, b1), paint);
            };
            span(a0, a1, 0.0, 0.92, 0.012, dado);
            span(a0, a1, 0.92, 0.99, 0.03, rail);
            // framed pictures above the dado: the room's colour on a pale ground
            const int pictures = static_cast<int>((a1 - a0) / 4.5);
            for (int k = 0; k < pictures; ++k) {
                const double c = a0 + (k + 0.5) * (a1 - a0) / pictures;
                span(c - 0.65, c + 0.65, 1.45, 2.65, 0.03, rail);
                span(c - 0.57, c + 0.57, 1.53, 2.57, 0.04, {pastel(dado.colour), 0});
                span(c - 0.57, c + 0.57, 1.53 + 0.3 * (k % 3), 1.53 + 0.3 * (k % 3) + 0.34, 0.045, dado);
                span(c - 0.12 - 0.2 * (k % 2), c + 0.3 - 0.2 * (k % 2), 1.8, 2.4, 0.05,
                     {shadeColour(dado.colour, 0.7), 0});
            }
        }
    }
    // floor inlays: a disc in each exam room, the lounge and the tonic bar, the ward's runner,
    // a ring round the surgical table
    const double discs[][3] = {{-8, -6, 2.2}, {8, -6, 2.2}, {-23, -6, 3.0}, {-19, 20, 2.4}};
    for (const auto& d : discs) {
        land.arc(vec(d[0], 0.004, d[1]), vec(1, 0, 0), vec(0, 0, -1), d[2] * 0.5, d[2], 40, 2 * contentPi, 0,
                 {pastel(roomColour(d[0], d[1])), 14});
        land.arc(vec(d[0], 0.006, d[1]), vec(1, 0, 0), vec(0, 0, -1), d[2] + 0.06, 0.12, 40, 2 * contentPi, 0,
                 {0xf4f4fa, 14});
    }
    land.block(vec(-1.4, 0, 11), vec(1.4, 0.004, 29), {pastel(roomColour(0, 20)), 14});
    land.arc(vec(22.5, 0.004, 20.4), vec(1, 0, 0), vec(0, 0, -1), 2.6, 0.16, 48, 2 * contentPi, 0, {0xf4f4fa, 14});
    // the galleries: deep enough for their palms, hung from the roof frame, a fascia and a rail
    for (double b : {-1.0, 1.0}) {
        const double inner = 9.0 * b, outer = 14.63 * b;
        const double x0 = std::min(inner, outer), x1 = std::max(inner, outer);
        addSlab(land, x0, -21.3, x1, -15.8, 5.43, 0.3, {0xf0e8dc, 14});
        land.block(vec(x0 - 0.02, 5.0, -21.32), vec(x1 + 0.02, 5.13, -15.78), {0xffd84a, 21});
        for (double x : {x0 + 0.15, x1 - 0.15})
            for (double z : {-21.15, -15.95})
                land.tube(vec(x, 5.43, z), vec(x, 7.44, z), 0.06, 0.06, 10, rail);
        for (double x : {x0 + 0.15, x1 - 0.15})
            land.bar(vec(x, 7.3, -21.15), vec(x, 7.3, -15.95), 0.1, 0.1, rail);
        const Vec3 a = vec(x0 + 0.1, 5.43, -21.2), c0 = vec(x1 - 0.1, 5.43, -21.2), c = vec(x1 - 0.1, 5.43, -15.9),
                   d = vec(x0 + 0.1, 5.43, -15.9);
        for (auto [from, to] : {std::pair{a, c0}, std::pair{c0, c}, std::pair{c, d}, std::pair{d, a}})
            addRailing(land, from, to, 0.95, rail);
    }
}

bool spotFree(const std::vector<ClinicPartitionRecord>& parts, Vec3 p, double r)
{
    if (std::fabs(p.x) > 44 - r || std::fabs(p.z) > 44 - r)
        return false;
    for (const ClinicPartitionRecord& w : parts) {
        double cx = std::fabs(p.x - w.cx) - w.hx, cz = std::fabs(p.z - w.cz) - w.hz;
        double ex = std::max(cx, 0.0), ez = std::max(cz, 0.0);
        if (r > cx && r > cz && r * r > ex * ex + ez * ez)
            return false;
    }
    return true;
}

void checkClinic(const std::vector<ClinicPartitionRecord>& parts, const std::vector<SiteLine>& sites)
{
    contentCheck(parts.size() >= 30 && parts.size() <= 1500, "clinic partitions");
    for (const ClinicPartitionRecord& w : parts)
        contentCheck(w.hx > 0 && w.hz > 0 && w.hx + std::fabs(w.cx) <= 50 && w.hz + std::fabs(w.cz) <= 50,
                     "clinic volume");
    contentCheck(spotFree(parts, spawnPoint, 0.32), "hospital entrance");
    for (const SiteLine& s : sites)
        contentCheck(s.position.y == 0 && spotFree(parts, s.position, 0.32), "blocked " + s.name);
    // door gaps: no wall within reach of a door's swing
    for (const auto& d : doors)
        for (const ClinicPartitionRecord& w : parts)
            contentCheck(!(std::fabs(w.cz - d[1]) < w.hz + 0.3 && std::fabs(w.cx - d[0]) < w.hx + 2.12),
                         "wall across the door at " + defNumber(d[0]) + " " + defNumber(d[1]));
    // straight walks of the run
    auto walk = [&](Vec3 a, Vec3 b, const std::string& what) {
        for (int k = 0; k <= 60; ++k)
            contentCheck(spotFree(parts, a + (b - a) * static_cast<float>(k / 60.0), 0.32), what);
    };
    walk(spawnPoint, vec(-8, 0, -34), "front hall walk");
    walk(vec(-8, 0, -34), vec(0, 0, -34), "front hall walk");
    walk(vec(0, 0, -34), vec(0, 0, -26.4), "walk to reception");
    walk(vec(-8, 0, -20.6), vec(-19.34, 0, -20.6), "bench walk");
    walk(vec(-19.34, 0, -20.6), vec(-19.34, 0, -19.32), "bench walk");
    walk(vec(-19.34, 0, -19.32), vec(-20.67, 0, -19.32), "bench walk");
    walk(vec(-8, 0, -15.42), vec(-8, 0, -12), "door 0 opening");

    // the autopilot's flow field over 0.5 m cells with every door open
    const int n = 176;
    auto free = [&](int c, int r) {
        Vec3 p = vec(-44 + (c + 0.5) * 0.5, 0, -44 + (r + 0.5) * 0.5);
        return spotFree(parts, p, 0.54);
    };
    auto cellOf = [](double v) { return std::clamp(static_cast<int>(std::floor((v + 44) / 0.5)), 0, n - 1); };
    std::vector<int> seen(static_cast<std::size_t>(n) * n, 0);
    std::deque<std::pair<int, int>> queue;
    int c0 = cellOf(0), r0 = cellOf(-26.42);
    contentCheck(free(c0, r0), "reception cell");
    seen[static_cast<std::size_t>(r0 * n + c0)] = 1;
    queue.push_back({c0, r0});
    while (!queue.empty()) {
        auto [c, r] = queue.front();
        queue.pop_front();
        const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& m : moves) {
            int nc = c + m[0], nr = r + m[1];
            if (nc < 0 || nr < 0 || nc >= n || nr >= n || seen[static_cast<std::size_t>(nr * n + nc)])
                continue;
            if (!free(nc, nr))
                continue;
            seen[static_cast<std::size_t>(nr * n + nc)] = 1;
            queue.push_back({nc, nr});
        }
    }
    const double targets[][2] = {{-8, -22.15},   {8, -22.15},   {-8, -8.5},  {8, -7.4},   {-8, 2},     {8, 2},
                                 {-21.6, 19},    {22, 17.4},    {0, 31.8},   {-22, 34},   {0, 34},     {22, 34},
                                 {-3.42, 5.364}, {3.42, 5.364}, {-3.72, 15}, {-3.72, 20}, {-3.72, 25}, {3.72, 15},
                                 {3.72, 20},     {3.72, 25},    {24, -2},    {0, -26.41}};
    for (const auto& t : targets)
        contentCheck(seen[static_cast<std::size_t>(cellOf(t[1]) * n + cellOf(t[0]))] == 1,
                     "autopilot reaches " + defNumber(t[0]) + " " + defNumber(t[1]));
}

// ---- models -------------------------------------------------------------------------------

struct Patient {
    const char* name;
    double scale, girth;
    std::uint32_t coat, skin, brow;
};

const Patient patients[10] = {
    {"dot", 1.099, 1.09, 0xf2c230, 0xf0c8a8, 0x6a3a20},  {"trill", 1.08, 0.89, 0x3fb0d0, 0xe8b898, 0x2a1a10},
    {"park", 1.015, 0.94, 0x6ac06a, 0xd8a080, 0x3a2a1a}, {"kit", 1.054, 0.93, 0xe87a3a, 0xf0d0b0, 0x8a4a20},
    {"bea", 1.06, 1.15, 0xf0f0f8, 0xc89070, 0x2a1a10},   {"bolt", 1.026, 1.19, 0x2a8aa0, 0xe0b090, 0x5a3a20},
    {"reader", 1.0, 1.2, 0x8a6ad0, 0xd8a888, 0x4a2a1a},  {"static", 0.97, 1.1, 0xa0a0b0, 0xe8c0a0, 0x3a3a3a},
    {"nap", 0.98, 1.02, 0x7a9ac8, 0xf0c8b0, 0x6a5a4a},   {"locum", 0.98, 1.0, 0xd86a8a, 0xd8a080, 0x3a2010},
};

ElementList patientHead(const Patient& p)
{
    ElementList m;
    Paint skin{p.skin, 0};
    m.blob(vec(0, 0, 0), vec(0.16, 0.18, 0.2), 20, 14, 0, skin);
    m.blob(vec(0, -0.02, -0.205), vec(0.035, 0.03, 0.03), 10, 6, 0, {shadeColour(p.skin, 0.92), 0});
    for (int s = -1; s <= 1; s += 2) {
        m.blob(vec(s * 0.096, 0.07, -0.18), vec(0.045, 0.012, 0.02), 10, 4, 0, {p.brow, 0});
        m.blob(vec(s * 0.155, 0, 0), vec(0.025, 0.04, 0.03), 10, 6, 0, skin);
    }
    m.blob(vec(0, 0.09, 0.02), vec(0.16, 0.1, 0.16), 18, 8, 0, {p.brow, 0});
    return m;
}

ElementList patientBody(const Patient& p)
{
    ElementList m;
    Paint coat{p.coat, 0};
    double g = p.girth;
    m.blob(vec(0, 1.12, 0), vec(0.21 * g, 0.33, 0.15 * g), 20, 12, 0, coat);
    m.tube(vec(0, 0.85, 0), vec(0, 1.05, 0), 0.2 * g, 0.21 * g, 16, coat);
    m.tube(vec(0, 1.44, 0), vec(0, 1.56, 0), 0.05, 0.045, 12, {p.skin, 0});
    m.blob(vec(0, 1.3, -0.13 * g), vec(0.08, 0.05, 0.02), 10, 4, 0, {0xffffff, 0});
    for (int s = -1; s <= 1; s += 2)
        m.blob(vec(s * 0.229 * g, 1.36, 0), vec(0.07, 0.06, 0.07), 12, 6, 0, coat);
    return m;
}

} // namespace

WorldContent buildBounceback()
{
    WorldContent content;
    content.world = 6;
    content.slug = "bounceback";

    DefinitionHead head;
    head.id = 1010;
    head.slug = "bounceback";
    head.title = "Zirivivide Vuverada";
    head.category = "Pleasure";
    head.hint = "Check in at reception, wait for your call, and walk out bright as new.";
    head.boundsLabel = "Clinic";
    head.spawn = spawnPoint;
    head.sky = 28;
    head.skyColours[0] = 0x3a8ae0;
    head.skyColours[1] = 0xffe0b0;
    head.skyColours[2] = 0xbfe0f0;
    head.skyColours[3] = 0xfff4d8;
    head.skyDensity = 0.006;
    double sun[3] = {-0.56, 0.92, -0.47};
    double len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int k = 0; k < 3; ++k)
        head.surface[k] = quantiseDecimal(sun[k] / len);
    head.surface[3] = 0.28;
    head.surface[4] = 0.4;
    head.surface[5] = 0.3;
    head.motesCount = 60;
    head.motesColour = 0xfff0c0;
    head.sites = {{"Reception", vec(0, 0, -26)},     {"Echo Room", vec(-8, 0, -8.5)},
                  {"Halo Room", vec(8, 0, -7.4)},    {"Tonic bar", vec(-21.6, 0, 19)},
                  {"Seabreeze Ward", vec(0, 0, 20)}, {"Core surgery", vec(22, 0, 17.4)},
                  {"Sun court", vec(24, 0, -2)},     {"West return", vec(-22, 0, 34)},
                  {"Centre return", vec(0, 0, 34)},  {"East return", vec(22, 0, 34)}};
    checkDefinitionHead(head);
    content.definition =
        definitionHeadText(head) + "care 1\nthresholds 70 35\nseconds 0.85 2.5 4 3 8 12\npod 1 1 2 3\n";

    std::vector<ClinicPartitionRecord> parts = clinicPartitions();
    checkClinic(parts, head.sites);

    ElementList& land = content.landscape;
    // the sea, the island, the clinic floor
    for (int ring = 0; ring < 6; ++ring) {
        double inner = 60 + 60.0 * ring;
        land.arc(vec(0, -1.2, 0), vec(1, 0, 0), vec(0, 0, -1), inner + 30, 60, 96, 2 * contentPi, 0, {0x20c0c8, 6});
    }
    land.tube(vec(0, -1.6, 0), vec(0, -0.05, 0), 78, 62, 64, {0xe8d8a8, 11});
    addSlab(land, -45, -45, 45, 45, 0, 0.3, {0xe0d8cc, 14});
    // walls: the long thin partitions in enamel; the low ones are furniture of their own
    for (const ClinicPartitionRecord& w : parts)
        if ((w.hx > 1.6 || w.hz > 1.6) && (w.hx < 0.2 || w.hz < 0.2))
            land.block(vec(w.cx - w.hx, 0, w.cz - w.hz), vec(w.cx + w.hx, 3.4, w.cz + w.hz), {0xffd84a, 21});
    addFurniture(land);
    addRoomDressing(land, parts);
    // outer shell: glass walls to the roof at 7.5, the roof panes of 1.75 x 2.65 m
    const double c[4][2] = {{-44, -44}, {44, -44}, {44, 44}, {-44, 44}};
    for (int i = 0; i < 4; ++i) {
        const double* a = c[i];
        const double* b = c[(i + 1) % 4];
        land.quad(vec(a[0], 0, a[1]), vec(b[0], 0, b[1]), vec(b[0], 7.5, b[1]), vec(a[0], 7.5, a[1]), {0x9ad8f0, 2});
    }
    for (int k = 0; k <= 32; ++k) {
        double x = -44 + 2.75 * k;
        land.bar(vec(x, 7.5, -44), vec(x, 7.5, 44), 0.12, 0.18, {0xf0f0f0, 7});
    }
    for (int k = 0; k <= 32; ++k) {
        double z = -44 + 2.75 * k;
        land.bar(vec(-44, 7.5, z), vec(44, 7.5, z), 0.1, 0.15, {0xf0f0f0, 7});
    }
    land.quad(vec(-44, 7.45, -44), vec(-44, 7.45, 44), vec(44, 7.45, 44), vec(44, 7.45, -44), {0xbfe8ff, 2});
    // reception desk, aquariums, atrium columns with rotors (the galleries are room dressing)
    land.block(vec(-3.2, 0, -24.4), vec(3.2, 1.1, -22), {0xffd84a, 21});
    land.block(vec(-2.9, 0.3, -24.43), vec(2.9, 0.82, -24.4), {0x30b0d0, 0});
    land.block(vec(-3.22, 0, -24.42), vec(3.22, 0.1, -21.98), {0xd0d0d8, 7});
    land.block(vec(-3.3, 1.1, -24.5), vec(3.3, 1.2, -21.9), {0xf0f0f0, 14});
    for (double x : {-28.8, 28.8}) {
        land.block(vec(x - 0.8, 0, -26.6), vec(x + 0.8, 0.9, -19.5), {0xd8d0c0, 14});
        land.block(vec(x - 0.75, 0.9, -26.55), vec(x + 0.75, 2.4, -19.55), {0x30b0d0, 6});
    }
    for (double x : {-15.0, 15.0}) {
        land.tube(vec(x, -14, 6), vec(x, 23, 6), 0.5, 0.5, 16, {0xf0f0f0, 7});
        land.arc(vec(x, 0.03, 6), vec(1, 0, 0), vec(0, 0, -1), 1.375, 2.75, 40, 2 * contentPi, 0, {0x40c0d8, 6});
        land.arc(vec(x, 3.2, 6), vec(1, 0, 0), vec(0, 0, 1), 2.0, 0.3, 40, 2 * contentPi, 0, {0xffd84a, 21});
    }
    land.tube(vec(0, 0, 5.364), vec(0, 2.6, 5.364), 1.1, 1.0, 24, {0xbfe8ff, 2});
    // Core surgery: the lamp hangs from the roof over the table (the floor's lamp pool is light,
    // not a glowing disc), and the two robot arms stand on pedestals
    land.tube(vec(22, 3.5, 20), vec(22, 7.45, 20), 0.05, 0.05, 8, {0xd0d0d8, 7});
    land.tube(vec(22, 3.15, 20), vec(22, 3.5, 20), 0.75, 0.12, 24, {0xf0f0f8, 7});
    land.arc(vec(22, 3.14, 20), vec(1, 0, 0), vec(0, 0, 1), 0.36, 0.72, 24, 2 * contentPi, 0, {0xfff0c0, 24});
    for (double x : {19.62, 24.38}) {
        land.tube(vec(x, 0, 20.79), vec(x, 0.08, 20.79), 0.45, 0.42, 20, {0xd0d0d8, 7});
        land.tube(vec(x, 0.08, 20.79), vec(x, 1.32, 20.79), 0.17, 0.14, 14, {0x107777, 0});
    }
    // the Sun court fountain's basin, wide enough to catch the jets, and the spring's plinth
    land.tube(vec(24, 0, -6), vec(24, 0.55, -6), 2.55, 2.45, 40, {0xf0e8dc, 14}, 0, false);
    land.arc(vec(24, 0.56, -6), vec(1, 0, 0), vec(0, 0, -1), 2.35, 0.2, 40, 2 * contentPi, 0, {0xffd84a, 21});
    land.arc(vec(24, 0.48, -6), vec(1, 0, 0), vec(0, 0, -1), 1.125, 2.25, 40, 2 * contentPi, 0, {0x40c0d8, 6});
    land.tube(vec(24, 0.48, -6), vec(24, 1.3, -6), 0.32, 0.22, 16, {0xf0e8dc, 14});
    // palms and parasols round the clinic on the island
    ContentRandom random{28u};
    for (int k = 0; k < 28; ++k) {
        double a = random.range(0, 2 * contentPi);
        double r = random.range(49, 60);
        Vec3 base = vec(r * detCos(a), 0, r * detSin(a));
        land.tube(base, base + vec(0.6, 6, 0.3), 0.25, 0.15, 10, {0x8a6a4a, 13});
        land.blob(base + vec(0.6, 6.2, 0.3), vec(2.2, 0.5, 2.2), 12, 5, 0.3, {0x3aa050, 15});
    }

    addRecordEntry(content, "collision/clinic", parts);

    for (const Patient& p : patients) {
        ElementList headModel = patientHead(p), body = patientBody(p);
        addModelEntry(content, std::string(p.name) + "-head", headModel, 82000);
        addModelEntry(content, std::string(p.name) + "-body", body, 82000);
    }

    ElementList pip;
    pip.blob(vec(0, 0.55, 0), vec(0.28, 0.3, 0.26), 20, 12, 0, {0xffd84a, 0});
    pip.blob(vec(0, 0.62, -0.22), vec(0.12, 0.06, 0.04), 12, 4, 0, {0x30b0d0, 4});
    for (int k = 0; k < 6; ++k)
        pip.arc(vec(0, 0.04 * k, 0), vec(1, 0, 0), vec(0, 0, 1), 0.12, 0.03, 16, 2 * contentPi, 0, {0xd0d0d8, 7});
    addModelEntry(content, "pip", pip, 82000);

    ElementList fork;
    fork.tube(vec(0, 0, 0), vec(0, 0.12, 0), 0.012, 0.012, 10, {0xd0d0d8, 7});
    for (double x : {-0.018, 0.018})
        fork.tube(vec(x, 0.12, 0), vec(x, 0.26, 0), 0.007, 0.006, 10, {0xd0d0d8, 7});
    fork.bar(vec(-0.02, 0.12, 0), vec(0.02, 0.12, 0), 0.012, 0.012, {0xd0d0d8, 7});
    addModelEntry(content, "echo-fork", fork, 82000);

    ElementList tablet;
    tablet.block(vec(-0.11, 0, -0.015), vec(0.11, 0.16, 0.015), {0x2a2a3a, 7});
    tablet.block(vec(-0.095, 0.015, -0.017), vec(0.095, 0.145, -0.015), {0x40c0d8, 4});
    addModelEntry(content, "scan-tablet", tablet, 82000);

    ElementList pillow;
    pillow.blob(vec(0, 0, 0), vec(0.3, 0.08, 0.2), 20, 10, 0.05, {0xf0f0ff, 0});
    addModelEntry(content, "pillow", pillow, 82000);

    ElementList palm;
    palm.tube(vec(0, 0, 0), vec(0, 0.4, 0), 0.28, 0.22, 16, {0xd86a3a, 13});
    // The crown keeps within 0.34 m of the trunk and under 1.2 m: the palms stand 0.37 m from
    // walls and, scaled up on the galleries, just under the roof.
    palm.tube(vec(0, 0.4, 0), vec(0.03, 1.12, 0.01), 0.06, 0.04, 12, {0x8a6a4a, 13});
    for (int k = 0; k < 7; ++k) {
        double a = k * 2 * contentPi / 7;
        palm.blob(vec(0.03 + 0.18 * detCos(a), 1.1 - 0.03 * (k % 2), 0.01 + 0.18 * detSin(a)), vec(0.15, 0.04, 0.15),
                  12, 4, 0.1, {shadeColour(0x3aa050, 0.9 + 0.04 * (k % 3)), 15});
    }
    addModelEntry(content, "leafy-palm", palm, 82000);

    ElementList chair;
    chair.blob(vec(0, 0.35, 0), vec(0.42, 0.18, 0.4), 18, 8, 0, {0x30b0d0, 0});
    chair.blob(vec(0, 0.7, 0.32), vec(0.42, 0.35, 0.12), 18, 8, 0, {0x30b0d0, 0});
    for (int s = -1; s <= 1; s += 2)
        chair.blob(vec(s * 0.42, 0.5, 0.05), vec(0.1, 0.16, 0.38), 12, 6, 0, {0x2a90b0, 0});
    addModelEntry(content, "armchair", chair, 82000);

    ElementList door;
    door.block(vec(-1.0, 0, -0.06), vec(1.0, 3.3, 0.06), {0xffd84a, 21});
    door.block(vec(-0.8, 1.2, -0.07), vec(0.8, 2.9, 0.07), {0xbfe8ff, 2});
    // the glass in a white frame with a transom, a teal kick plate and a push bar on both faces
    for (double z : {-0.08, 0.08}) {
        for (double y : {1.2, 2.9, 2.35})
            door.bar(vec(-0.82, y, z), vec(0.82, y, z), 0.05, 0.02, {0xf4f4fa, 7});
        for (double x : {-0.8, 0.8, 0.0})
            door.bar(vec(x, 1.2, z), vec(x, 2.9, z), 0.05, 0.02, {0xf4f4fa, 7});
        door.block(vec(-0.9, 0.08, std::min(z, z * 0.9)), vec(0.9, 0.55, std::max(z, z * 0.9)), {0x30b0d0, 0});
        door.bar(vec(-0.6, 1.05, z * 1.4), vec(0.6, 1.05, z * 1.4), 0.04, 0.04, {0xd0d0d8, 7});
    }
    door.blob(vec(0, 3.458, 0), vec(0.12, 0.08, 0.08), 12, 6, 0, {0xfff0c0, 24});
    addModelEntry(content, "spring-door", door, 82000);

    ElementList fish;
    fish.blob(vec(0, 0, 0), vec(0.05, 0.03, 0.015), 12, 8, 0, {0xff8a3a, 0});
    fish.tube(vec(-0.05, 0, 0), vec(-0.08, 0, 0), 0.005, 0.025, 10, {0xffb060, 0});
    addModelEntry(content, "small-fish", fish, 82000);

    ElementList cart;
    cart.block(vec(-0.4, 0.15, -0.3), vec(0.4, 0.9, 0.3), {0xf0f0f8, 14});
    cart.block(vec(-0.42, 0.9, -0.32), vec(0.42, 0.95, 0.32), {0xffd84a, 21});
    for (double x : {-0.32, 0.32})
        for (double z : {-0.22, 0.22})
            cart.tube(vec(x - 0.02, 0.07, z), vec(x + 0.02, 0.07, z), 0.07, 0.07, 12, {0x3a3a4a, 7});
    addModelEntry(content, "cart", cart, 82000);

    ElementList coffee;
    coffee.tube(vec(0, 0, 0), vec(0, 0.09, 0), 0.035, 0.042, 16, {0xf0f0f8, 0});
    coffee.tube(vec(0, 0.085, 0), vec(0, 0.086, 0), 0.04, 0.04, 16, {0x6a3a20, 0});
    coffee.arc(vec(0.045, 0.05, 0), vec(1, 0, 0), vec(0, 1, 0), 0.02, 0.01, 12, contentPi, -contentPi / 2,
               {0xf0f0f8, 0});
    addModelEntry(content, "coffee", coffee, 82000);

    content.camera.eye = vec(-44.8, 44.9, -48.64);
    content.camera.target = vec(0, 0, 0);
    content.camera.fieldOfView = 0.9;
    content.camera.skyTop = 0x3a8ae0;
    content.camera.skyHorizon = 0xffe0b0;
    content.camera.fog = 0xbfe0f0;
    content.camera.fogDensity = 0.003;
    content.camera.sun = vec(-0.56, 0.92, -0.47);
    content.atlas = {28, 4, 0, 0.4};
    content.sound = {28, 329.6, 6};
    return content;
}

} // namespace talq
