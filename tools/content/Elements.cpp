// Deterministic arithmetic, element lists with their vertex accounting, and the expansion of
// elements into triangles for the preview and the clearance checks.
#include "tools/content/Content.h"

#include <cmath>

namespace talq {

// ---- deterministic arithmetic -------------------------------------------------------------

namespace {

// sin on [-pi/4, pi/4] and cos on the same range, Taylor series to 1e-17.
double sinKernel(double x)
{
    // Each term is made from the one before, so no factorial is formed: k = 1 divides by 2 * 3 and
    // gives -x^3/6, k = 2 divides by 4 * 5 and gives x^5/120.
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double cosKernel(double x)
{
    double x2 = x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / static_cast<double>((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

} // namespace

// Takes off the nearest whole number of quarter turns, which leaves r inside the kernels' range,
// and lets the quadrant pick kernel and sign. For x = 2, n is 1 and r is 0.4292, so the result is
// cos(0.4292) = 0.9093.
double detSin(double x)
{
    double quarter = contentPi / 2.0;
    double n = std::nearbyint(x / quarter);
    double r = x - n * quarter;
    // The mask folds negative turns as well: n = -1 becomes 3, the branch for -cos.
    long long q = static_cast<long long>(n) & 3;
    switch (q) {
    case 0: return sinKernel(r);
    case 1: return cosKernel(r);
    case 2: return -sinKernel(r);
    default: return -cosKernel(r);
    }
}

double detCos(double x) { return detSin(x + contentPi / 2.0); }

// Splits x into n * ln2 + r with |r| at most about 0.347, sums the series for e^r and scales it by
// 2^n. For x = 1, n is 1, r is 0.3069, and 1.3591 * 2 gives 2.7183.
double detExp(double x)
{
    if (x < -700.0)
        return 0.0;
    const double ln2 = 0.69314718055994530942;
    double n = std::nearbyint(x / ln2);
    double r = x - n * ln2;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 18; ++k) {
        term = term * r / static_cast<double>(k);
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

namespace {

// Needs |t| <= 1, which detAtan arranges. The two halvings take t = 1 to 0.4142 and then 0.1989,
// where the series converges quickly; the factor 4 in the result undoes them.
double atanUnit(double t)
{
    // halve the angle twice, then the series
    for (int k = 0; k < 2; ++k)
        t = t / (1.0 + std::sqrt(1.0 + t * t));
    double t2 = t * t;
    double term = t;
    double sum = t;
    for (int k = 1; k <= 14; ++k) {
        // term keeps the bare signed power of t. The odd divisor goes into the sum alone,
        // otherwise it would build up from term to term.
        term = -term * t2;
        sum += term / static_cast<double>(2 * k + 1);
    }
    return 4.0 * sum;
}

// Beyond 1 the reciprocal is used, so atanUnit stays in its range: for v = 2 the result is pi/2 -
// atan(0.5) = 1.5708 - 0.4636 = 1.1071.
double detAtan(double v)
{
    if (std::fabs(v) <= 1.0)
        return atanUnit(v);
    return (v > 0 ? contentPi / 2 : -contentPi / 2) - atanUnit(1.0 / v);
}

} // namespace

// With x < 0 the quotient loses the half plane, so half a turn is put back by the sign of y: (y 1,
// x -1) gives -0.7854 + 3.1416 = 2.3562. x = 0 is handled apart to avoid the division, and the
// origin gives 0.
double detAtan2(double y, double x)
{
    if (x > 0)
        return detAtan(y / x);
    if (x < 0)
        return detAtan(y / x) + (y >= 0 ? contentPi : -contentPi);
    if (y == 0)
        return 0.0;
    return y > 0 ? contentPi / 2 : -contentPi / 2;
}

// Snaps to steps of 1/1024. The step is a power of two, so the result fits a float exactly below
// 16384 in magnitude; 0.1 becomes 102/1024 = 0.099609375.
float quantise(double v) { return static_cast<float>(std::nearbyint(v * 1024.0) / 1024.0); }

double quantiseDecimal(double v) { return std::nearbyint(v * 1e6) / 1e6; }

Vec3 vec(double x, double y, double z) { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }

// Positive yaw turns +z towards +x: (0, 0, 1) becomes (sin, 0, cos). The turned boxes in
// expandElements use the same convention and have to change with it.
Vec3 rotateYaw(Vec3 v, double yaw)
{
    double c = detCos(yaw);
    double s = detSin(yaw);
    return vec(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

// ---- element lists ------------------------------------------------------------------------

namespace {

void setPoint(Shape& shape, int index, Vec3 p)
{
    shape.p[index * 3 + 0] = quantise(p.x);
    shape.p[index * 3 + 1] = quantise(p.y);
    shape.p[index * 3 + 2] = quantise(p.z);
}

// The kind number selects the branch in expandElements and the point rules in placed, so a new
// kind needs an entry in both. Bits above the 24 of the colour are dropped.
Shape makeShape(std::uint32_t kind, Paint paint)
{
    Shape shape;
    shape.kind = kind;
    shape.colour = paint.colour & 0xffffffu;
    shape.material = paint.material;
    return shape;
}

// Angles get a finer step than positions because their error grows with distance: at 50 units from
// the centre, 1/65536 moves a point by under 0.001, while 1/1024 would move it by about 0.05.
float angleParam(double v) { return static_cast<float>(std::nearbyint(v * 65536.0) / 65536.0); }

} // namespace

// The count is in triangle-list vertices, three per triangle with none shared. It has to cover
// what expandElements emits for the shape, which sizes its output from it.
void ElementList::push(Shape shape, std::size_t vertices)
{
    shapes.push_back(shape);
    vertexCount += vertices;
}

void ElementList::triangle(Vec3 a, Vec3 b, Vec3 c, Paint paint)
{
    Shape s = makeShape(0, paint);
    setPoint(s, 0, a);
    setPoint(s, 1, b);
    setPoint(s, 2, c);
    push(s, 3);
}

void ElementList::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Paint paint)
{
    Shape s = makeShape(1, paint);
    setPoint(s, 0, a);
    setPoint(s, 1, b);
    setPoint(s, 2, c);
    setPoint(s, 3, d);
    push(s, 6);
}

// u, v and w reach from the centre to the faces, so they are half edges. They need not follow the
// axes.
void ElementList::box(Vec3 centre, Vec3 u, Vec3 v, Vec3 w, Paint paint)
{
    Shape s = makeShape(2, paint);
    setPoint(s, 0, centre);
    setPoint(s, 1, u);
    setPoint(s, 2, v);
    setPoint(s, 3, w);
    push(s, 36);
}

void ElementList::block(Vec3 lo, Vec3 hi, Paint paint)
{
    Vec3 c = (lo + hi) * 0.5f;
    Vec3 h = (hi - lo) * 0.5f;
    box(c, vec(h.x, 0, 0), vec(0, h.y, 0), vec(0, 0, h.z), paint);
}

// size holds full edge lengths, unlike the half edges of box; the expansion halves them and turns
// them by the yaw.
void ElementList::turnedBox(Vec3 centre, Vec3 size, double yaw, Paint paint)
{
    Shape s = makeShape(3, paint);
    setPoint(s, 0, centre);
    setPoint(s, 1, size);
    s.param[0] = angleParam(yaw);
    push(s, 36);
}

// a and b are the middles of the two end faces. A depth of 0 asks for a square section and is
// replaced by the width on expansion.
void ElementList::bar(Vec3 a, Vec3 b, double width, double depth, Paint paint)
{
    Shape s = makeShape(4, paint);
    setPoint(s, 0, a);
    setPoint(s, 1, b);
    s.param[0] = quantise(width);
    s.param[1] = quantise(depth);
    push(s, 36);
}

void ElementList::tube(Vec3 a, Vec3 b, double radiusA, double radiusB, int segments, Paint paint, double start,
                       bool caps)
{
    contentCheck(segments >= 3 && segments <= 256, "tube segments");
    Shape s = makeShape(5, paint);
    setPoint(s, 0, a);
    setPoint(s, 1, b);
    s.param[0] = quantise(radiusA);
    s.param[1] = quantise(radiusB);
    s.param[2] = static_cast<float>(segments);
    s.param[3] = angleParam(start);
    s.param[4] = caps ? 1.0f : 0.0f;
    // Two side and two cap triangles per segment are counted even when caps is false or an end has
    // no radius, so for tubes this is an upper bound.
    push(s, 12u * static_cast<std::size_t>(segments));
}

void ElementList::arc(Vec3 centre, Vec3 u, Vec3 v, double radius, double width, int segments, double sweep,
                      double start, Paint paint)
{
    contentCheck(segments >= 3 && segments <= 256, "arc segments");
    Shape s = makeShape(6, paint);
    setPoint(s, 0, centre);
    setPoint(s, 1, u);
    setPoint(s, 2, v);
    s.param[0] = quantise(radius);
    s.param[1] = quantise(width);
    s.param[2] = static_cast<float>(segments);
    s.param[3] = angleParam(sweep);
    s.param[4] = angleParam(start);
    push(s, 6u * static_cast<std::size_t>(segments));
}

void ElementList::blob(Vec3 centre, Vec3 radii, int segments, int rings, double jitter, Paint paint)
{
    contentCheck(segments >= 3 && segments <= 32 && rings >= 2 && rings <= 32, "blob tessellation");
    Shape s = makeShape(7, paint);
    setPoint(s, 0, centre);
    setPoint(s, 1, radii);
    s.param[0] = static_cast<float>(segments);
    s.param[1] = static_cast<float>(rings);
    s.param[2] = angleParam(jitter);
    // The first and last bands have one triangle per segment and the others two, which is 2 *
    // rings - 2 per segment. With 12 segments and 6 rings that makes 120 triangles, 360 vertices.
    push(s, static_cast<std::size_t>(6 * rings - 6) * static_cast<std::size_t>(segments));
}

void ElementList::spindle(Vec3 point, double size, Paint paint)
{
    Shape s = makeShape(8, paint);
    setPoint(s, 0, point);
    s.param[0] = quantise(size);
    push(s, 30);
}

void ElementList::panel(Vec3 centre, Vec3 a, Vec3 b, double size, Paint paint)
{
    Shape s = makeShape(9, paint);
    setPoint(s, 0, centre);
    setPoint(s, 1, a);
    setPoint(s, 2, b);
    s.param[0] = quantise(size);
    push(s, 24);
}

void ElementList::append(const ElementList& other)
{
    shapes.insert(shapes.end(), other.shapes.begin(), other.shapes.end());
    vertexCount += other.vertexCount;
}

// Returns a copy turned about the list's origin first and moved by offset second. Tessellation
// does not change, so the vertex count is carried over as it is.
ElementList ElementList::placed(Vec3 offset, double yaw) const
{
    ElementList out;
    out.vertexCount = vertexCount;
    out.shapes.reserve(shapes.size());
    for (Shape s : shapes) {
        // which of the four points are positions (moved) and which are vectors (turned only)
        bool position[4] = {true, false, false, false};
        if (s.kind <= 1)
            position[1] = position[2] = position[3] = true;
        if (s.kind == 4 || s.kind == 5)
            position[1] = true;
        bool turned[4] = {true, s.kind != 3 && s.kind != 7, true, true};
        for (int k = 0; k < 4; ++k) {
            Vec3 p{s.p[k * 3], s.p[k * 3 + 1], s.p[k * 3 + 2]};
            // The axis vectors of boxes, arcs and panels (kinds 2, 6 and 9) turn with the element
            // but must not be moved; sizes and radii are neither turned nor moved.
            if (turned[k] && (position[k] || s.kind == 2 || s.kind == 6 || s.kind == 9))
                p = rotateYaw(p, yaw);
            if (position[k])
                p = p + offset;
            // Every placed point is snapped to the grid again, so nested placements add up small
            // rounding errors.
            setPoint(s, k, p);
        }
        // A turned box keeps its direction as an angle rather than as vectors, so the yaw is added
        // here.
        if (s.kind == 3)
            s.param[0] = angleParam(s.param[0] + yaw);
        out.shapes.push_back(s);
    }
    return out;
}

std::vector<std::uint8_t> elementBytes(const ElementList& list) { return recordBytes(list.shapes); }

// ---- expansion ----------------------------------------------------------------------------

namespace {

Vec3 point(const Shape& s, int i) { return {s.p[i * 3], s.p[i * 3 + 1], s.p[i * 3 + 2]}; }

// Appends to the caller's vector. colour and material must be set before a shape is expanded, as
// tri stamps them on each triangle.
struct Expander {
    std::vector<ContentTriangle>& out;
    std::uint32_t colour = 0;
    std::uint32_t material = 0;

    void tri(Vec3 a, Vec3 b, Vec3 c) { out.push_back({a, b, c, colour, material}); }

    // Corners are named by their signs along u, v and w. Their order makes the faces point outward
    // when u, v, w form a right-handed set; a left-handed set would turn the box inside out.
    void box(Vec3 c, Vec3 u, Vec3 v, Vec3 w)
    {
        auto k = [&](int su, int sv, int sw) {
            return c + u * static_cast<float>(su) + v * static_cast<float>(sv) + w * static_cast<float>(sw);
        };
        tri(k(-1, -1, -1), k(-1, 1, -1), k(1, 1, -1));
        tri(k(-1, -1, -1), k(1, 1, -1), k(1, -1, -1));
        tri(k(-1, -1, 1), k(1, -1, 1), k(1, 1, 1));
        tri(k(-1, -1, 1), k(1, 1, 1), k(-1, 1, 1));
        tri(k(-1, -1, -1), k(1, -1, -1), k(1, -1, 1));
        tri(k(-1, -1, -1), k(1, -1, 1), k(-1, -1, 1));
        tri(k(-1, 1, -1), k(-1, 1, 1), k(1, 1, 1));
        tri(k(-1, 1, -1), k(1, 1, 1), k(1, 1, -1));
        tri(k(-1, -1, -1), k(-1, -1, 1), k(-1, 1, 1));
        tri(k(-1, -1, -1), k(-1, 1, 1), k(-1, 1, -1));
        tri(k(1, -1, -1), k(1, 1, -1), k(1, 1, 1));
        tri(k(1, -1, -1), k(1, 1, 1), k(1, -1, 1));
    }

    void tube(Vec3 a, Vec3 b, float ra, float rb, int segments, float start, bool caps)
    {
        Vec3 d = b - a;
        Vec3 dir = normalise(d);
        // Within about 14 degrees of vertical, y is nearly parallel to the tube and the cross
        // product would fade to nothing, so z takes over as the reference.
        Vec3 hint = std::fabs(dir.y) > 0.97f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        Vec3 s1 = normalise(cross(dir, hint));
        Vec3 s2 = cross(dir, s1);
        auto radial = [&](double t) { return s1 * static_cast<float>(detCos(t)) + s2 * static_cast<float>(detSin(t)); };
        // Both angles come from i and are not accumulated, so the end of one segment equals the
        // start of the next exactly and no crack opens. A triangle whose edge lies on an end
        // without radius is left out, which makes cones.
        for (int i = 1; i <= segments; ++i) {
            double p = start + (i - 1) * 6.2831855 / segments;
            double q = start + i * 6.2831855 / segments;
            Vec3 rp = radial(p);
            Vec3 rq = radial(q);
            if (ra > 0.0001f)
                tri(a + rp * ra, a + rq * ra, b + rq * rb);
            if (rb > 0.0001f)
                tri(a + rp * ra, b + rq * rb, b + rp * rb);
            if (caps && ra > 0.0001f)
                tri(a, a + rq * ra, a + rp * ra);
            if (caps && rb > 0.0001f)
                tri(b, b + rp * rb, b + rq * rb);
        }
    }

    void blob(Vec3 c, Vec3 radii, int segments, int rings, float jitter)
    {
        // The bumps are seeded from the centre's x and z, so a blob keeps its shape from run to
        // run but changes it when moved: x = 1, z = 2 gives 240 + 431 + 177 = 848.
        float seedValue = std::fabs(c.z) * 120.0f + (std::fabs(c.x) * 431.0f + 177.0f);
        auto state = static_cast<std::uint32_t>(static_cast<long long>(seedValue));
        std::vector<Vec3> previous;
        std::vector<Vec3> current;
        for (int o = 0; o <= rings; ++o) {
            double phi = o * contentPi / rings;
            current.clear();
            for (int k = 0; k < segments; ++k) {
                double lambda = (k + ((o & 1) ? 0.5 : 0.0)) * 6.2831855 / segments;
                // The unsigned state wraps by design, and its upper 24 bits become a factor in
                // [-1, 1). The sine weight fades the jitter out at the poles, where a whole row of
                // points must coincide.
                state = state * 1664525u + 1013904223u;
                double jitterFactor =
                    1.0 + detSin(phi) * jitter * (static_cast<double>(state >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0);
                current.push_back(c + vec(jitterFactor * radii.x * detSin(phi) * detCos(lambda),
                                          jitterFactor * radii.y * detCos(phi),
                                          jitterFactor * radii.z * detSin(phi) * detSin(lambda)));
            }
            if (o > 0) {
                for (int k = 0; k < segments; ++k) {
                    int k1 = (k + 1) % segments;
                    // Odd rows sit half a segment further round, so the diagonals alternate
                    // between rows. Triangles with an edge on a pole row would have no area and
                    // are skipped.
                    if (o & 1) {
                        if (o != 1)
                            tri(previous[k], previous[k1], current[k]);
                        if (o != rings)
                            tri(current[k], previous[k1], current[k1]);
                    } else {
                        tri(previous[k], previous[k1], current[k1]);
                        if (o != rings)
                            tri(current[k], previous[k], current[k1]);
                    }
                }
            }
            previous.swap(current);
        }
    }
};

} // namespace

std::vector<ContentTriangle> expandElements(const ElementList& list)
{
    std::vector<ContentTriangle> out;
    out.reserve(list.vertexCount / 3 + 1);
    Expander e{out};
    for (const Shape& s : list.shapes) {
        e.colour = s.colour;
        e.material = s.material;
        switch (s.kind) {
        case 0: e.tri(point(s, 0), point(s, 1), point(s, 2)); break;
        case 1:
            e.tri(point(s, 0), point(s, 1), point(s, 2));
            e.tri(point(s, 0), point(s, 2), point(s, 3));
            break;
        case 2: e.box(point(s, 0), point(s, 1), point(s, 2), point(s, 3)); break;
        case 3: {
            Vec3 size = point(s, 1);
            double yaw = s.param[0];
            float c = static_cast<float>(detCos(yaw));
            float sn = static_cast<float>(detSin(yaw));
            e.box(point(s, 0), Vec3{c, 0, -sn} * (size.x / 2), Vec3{0, size.y / 2, 0}, Vec3{sn, 0, c} * (size.z / 2));
            break;
        }
        case 4: {
            Vec3 a = point(s, 0);
            Vec3 b = point(s, 1);
            Vec3 d = b - a;
            Vec3 dir = normalise(d);
            Vec3 hint = std::fabs(dir.y) > 0.97f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
            Vec3 s1 = normalise(cross(hint, dir));
            Vec3 s2 = cross(dir, s1);
            float width = s.param[0];
            // s1, s2 and d are right-handed, as Expander::box wants for outward faces.
            float depth = s.param[1] == 0.0f ? width : s.param[1];
            e.box((a + b) * 0.5f, s1 * (width / 2), s2 * (depth / 2), d * 0.5f);
            break;
        }
        case 5:
            e.tube(point(s, 0), point(s, 1), s.param[0], s.param[1], static_cast<int>(s.param[2]), s.param[3],
                   s.param[4] != 0.0f);
            break;
        case 6: {
            Vec3 c = point(s, 0);
            Vec3 u = point(s, 1);
            Vec3 v = point(s, 2);
            float inner = s.param[0] - s.param[1] / 2;
            float outer = s.param[0] + s.param[1] / 2;
            int n = static_cast<int>(s.param[2]);
            for (int i = 1; i <= n; ++i) {
                double p = s.param[4] + (i - 1) * static_cast<double>(s.param[3]) / n;
                double q = s.param[4] + i * static_cast<double>(s.param[3]) / n;
                Vec3 dp = u * static_cast<float>(detCos(p)) + v * static_cast<float>(detSin(p));
                Vec3 dq = u * static_cast<float>(detCos(q)) + v * static_cast<float>(detSin(q));
                e.tri(c + dp * inner, c + dq * inner, c + dq * outer);
                e.tri(c + dp * inner, c + dq * outer, c + dp * outer);
            }
            break;
        }
        case 7:
            e.blob(point(s, 0), point(s, 1), static_cast<int>(s.param[0]), static_cast<int>(s.param[1]), s.param[2]);
            break;
        case 8: {
            Vec3 p = point(s, 0);
            float size = s.param[0];
            e.tube(p - Vec3{0, size, 0}, p, 0, 0.6f * size, 5, 0.28f, false);
            e.tube(p, p + Vec3{0, size, 0}, 0.6f * size, 0, 5, 0.28f, false);
            break;
        }
        case 9: {
            Vec3 c = point(s, 0);
            Vec3 a = point(s, 1);
            Vec3 b = point(s, 2);
            float size = s.param[0];
            const int signs[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            // Each pair of signs fills one quarter of a flat four-pointed star with two triangles;
            // the notch between two points lies 0.22 * size along both axes.
            for (const auto& sg : signs) {
                auto sa = static_cast<float>(sg[0]);
                auto sb = static_cast<float>(sg[1]);
                Vec3 inner = c + (a * sa + b * sb) * (0.22f * size);
                e.tri(c, c + a * (sa * size), inner);
                e.tri(c, inner, c + b * (sb * size));
            }
            break;
        }
        default: break;
        }
    }
    return out;
}

} // namespace talq
