// The 400 x 196 "preview.bgra" picture: the World's landscape (and the models it shows) drawn
// by a small software rasteriser from the World's preview camera, over a sky gradient, with
// flat sun shading and distance fog. Rows top to bottom, bytes B, G, R, A.
#include "tools/content/Content.h"

#include <algorithm>
#include <cmath>

namespace talq {

namespace {

constexpr int outWidth = 400;
constexpr int outHeight = 196;
// Everything is drawn at twice the output size, 800 x 392, and renderPreview averages each 2 x 2
// block into one pixel to smooth the edges.
constexpr int scale = 2;
constexpr int width = outWidth * scale;
constexpr int height = outHeight * scale;

// Channels may go above 1, since lit surfaces are multiplied by up to 1.35; they are clamped only
// when the bytes are written.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb unpack(std::uint32_t c) { return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0}; }

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct ViewPoint {
    double x = 0, y = 0, z = 0; // camera space: right, up, forward
};

// The three axes must be unit length and at right angles, or toView would distort distances. The z
// it returns is distance along forward, not the length of the ray.
struct Camera {
    Vec3 eye, right, up, forward;
    double focal = 1;

    ViewPoint toView(Vec3 p) const
    {
        Vec3 d = p - eye;
        return {dot(d, right), dot(d, up), dot(d, forward)};
    }
};

struct Raster {
    std::vector<Rgb> colour = std::vector<Rgb>(static_cast<std::size_t>(width) * height);
    std::vector<double> depth = std::vector<double>(static_cast<std::size_t>(width) * height, 1e30);
};

// The lit colour of a triangle and how fog and blending treat it.
struct Shade {
    Rgb lit;
    Rgb fog;
    double fogDensity = 0;
    double fogScale = 1; // emissive surfaces take half the fog
    bool translucent = false;
};

void fillTriangle(Raster& raster, const Camera& cam, const ViewPoint* v, const Shade& shade)
{
    double sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
        sx[i] = width * 0.5 + v[i].x / v[i].z * cam.focal;
        sy[i] = height * 0.5 - v[i].y / v[i].z * cam.focal;
    }
    // Twice the signed area on screen. Its sign cancels in the weights below, so triangles of
    // either winding are filled.
    double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    if (std::fabs(area) < 1e-9)
        return;
    // The box is cut to the picture, so a triangle wholly off screen gives an empty range and
    // draws nothing.
    int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    for (int y = y0; y <= y1; ++y) {
        double py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5;
            double w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
            double w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
            double w2 = 1.0 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0)
                continue;
            // Perspective-correct depth: interpolate 1/z.
            double inverse = w0 / v[0].z + w1 / v[1].z + w2 / v[2].z;
            // Halfway on screen between depths 2 and 6, 1/z is (0.5 + 0.167) / 2 = 0.333, so z is
            // 3; a plain average would give 4 and put the surface too far back.
            double z = 1.0 / inverse;
            std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
            if (z < raster.depth[at]) {
                // With density 0.004 at distance 150 the fog takes 1 - e^-0.6 = 0.45 of the
                // colour, or about 0.23 on an emissive surface.
                double fogAmount = std::clamp((1.0 - detExp(-shade.fogDensity * z)) * shade.fogScale, 0.0, 1.0);
                Rgb c = mix(shade.lit, shade.fog, fogAmount);
                if (shade.translucent) {
                    // Glass is tested against the depth but does not write it, so panes behind one
                    // another all blend in, 30 percent each, in draw order.
                    raster.colour[at] = mix(raster.colour[at], c, 0.3);
                } else {
                    raster.depth[at] = z;
                    raster.colour[at] = c;
                }
            }
        }
    }
}

// Clips a triangle against the near plane and fills the rest.
void drawTriangle(Raster& raster, const Camera& cam, const ViewPoint* v, const Shade& shade)
{
    const double nearZ = 0.2;
    // One plane can add at most one corner to a triangle, so four places are enough.
    ViewPoint poly[4];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const ViewPoint& a = v[i];
        const ViewPoint& b = v[(i + 1) % 3];
        bool aIn = a.z >= nearZ;
        bool bIn = b.z >= nearZ;
        if (aIn)
            poly[count++] = a;
        if (aIn != bIn) {
            // The ends lie on different sides of the plane, so the divisor cannot be zero. From z
            // 1.2 to z -0.8, t is -1 / -2 = 0.5.
            double t = (nearZ - a.z) / (b.z - a.z);
            poly[count++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, nearZ};
        }
    }
    if (count < 3)
        return;
    ViewPoint tri[3] = {poly[0], poly[1], poly[2]};
    fillTriangle(raster, cam, tri, shade);
    if (count == 4) {
        ViewPoint second[3] = {poly[0], poly[2], poly[3]};
        fillTriangle(raster, cam, second, shade);
    }
}

Shade shadeTriangle(const ContentTriangle& t, const PreviewCamera& view, Rgb fog, Rgb skyTop)
{
    Vec3 n = normalise(cross(t.b - t.a, t.c - t.a));
    Vec3 centre = (t.a + t.b + t.c) * (1.0f / 3.0f);
    Vec3 toEye = view.eye - centre;
    // Turning the normal towards the eye makes the light independent of the triangle's winding; it
    // must come before the sun term.
    if (dot(n, toEye) < 0)
        n = -n;
    Vec3 sun = normalise(view.sun);
    double diffuse = std::max(0.0, static_cast<double>(dot(n, sun)));
    Rgb base = unpack(t.colour);
    // The packed colour is replaced here. Level water takes 0.35 of the sky colour and an upright
    // fall 0.65.
    if (t.material == 6) // water: sky reflection over its own colour
        base = mix({0.1, 0.35, 0.6}, skyTop, 0.35 + 0.3 * (1.0 - std::fabs(n.y)));
    // Runs from 0.34 for a level underside with the sun above to 1.12 for a level top with the sun
    // overhead.
    double light = 0.42 + 0.62 * diffuse + 0.08 * n.y;
    bool emissive = t.material == 3 || t.material == 4 || t.material == 5 || t.material == 22 || t.material == 24 ||
                    t.material == 8;
    if (emissive)
        light = t.material == 4 || t.material == 24 ? 1.35 : 1.1;
    Shade shade;
    shade.lit = {base.r * light, base.g * light, base.b * light};
    shade.fog = fog;
    shade.fogDensity = view.fogDensity;
    shade.fogScale = emissive ? 0.5 : 1.0;
    shade.translucent = t.material == 2;
    return shade;
}

} // namespace

std::vector<std::uint8_t> renderPreview(const WorldContent& content)
{
    const PreviewCamera& view = content.camera;
    Camera cam;
    cam.eye = view.eye;
    cam.forward = normalise(view.target - view.eye);
    // The view must not point straight up or down, where this cross product is zero.
    cam.right = normalise(cross(cam.forward, Vec3{0, 1, 0}));
    cam.up = cross(cam.right, cam.forward);
    double half = view.fieldOfView * 0.5;
    // Half the height over the tangent of half the angle, so the field of view is vertical and in
    // radians: 0.72 gives about 521 pixels.
    cam.focal = height * 0.5 * detCos(half) / detSin(half);

    Rgb top = unpack(view.skyTop);
    Rgb horizon = unpack(view.skyHorizon);
    Rgb fog = unpack(view.fog);
    Raster raster;
    for (int y = 0; y < height; ++y) {
        // Sky by the elevation of the pixel's ray.
        double ry = (height * 0.5 - (y + 0.5)) / cam.focal;
        // The right axis is horizontal, so the elevation is the same along a whole row and one
        // colour serves it. A level ray gives t = 0.1.
        double elevation = ry * cam.up.y + cam.forward.y;
        double t = std::clamp(elevation * 1.6 + 0.1, 0.0, 1.0);
        Rgb sky = mix(horizon, top, t);
        for (int x = 0; x < width; ++x)
            raster.colour[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = sky;
    }

    // opaque surfaces first, then the glass over them
    std::vector<ContentTriangle> triangles = expandElements(content.landscape);
    std::vector<ContentTriangle> extras = expandElements(content.previewExtras);
    triangles.insert(triangles.end(), extras.begin(), extras.end());
    for (int pass = 0; pass < 2; ++pass)
        for (const ContentTriangle& t : triangles) {
            if ((t.material == 2) != (pass == 1))
                continue;
            ViewPoint v[3] = {cam.toView(t.a), cam.toView(t.b), cam.toView(t.c)};
            // Must stay equal to the near plane in drawTriangle; a larger value here would drop
            // triangles that are still partly visible.
            if (v[0].z < 0.2 && v[1].z < 0.2 && v[2].z < 0.2)
                continue;
            drawTriangle(raster, cam, v, shadeTriangle(t, view, fog, top));
        }

    std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight * 4);
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            Rgb sum;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    const Rgb& c = raster.colour[static_cast<std::size_t>(y * scale + dy) * width +
                                                 static_cast<std::size_t>(x * scale + dx)];
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            double k = 1.0 / (scale * scale);
            // Clamps after averaging, so bright samples still weigh in: 1.35, 1.35, 0 and 0
            // average 0.675 and give 172.
            auto channel = [&](double v) {
                return static_cast<std::uint8_t>(std::nearbyint(std::clamp(v * k, 0.0, 1.0) * 255.0));
            };
            std::size_t at = (static_cast<std::size_t>(y) * outWidth + static_cast<std::size_t>(x)) * 4;
            out[at] = channel(sum.b);
            out[at + 1] = channel(sum.g);
            out[at + 2] = channel(sum.r);
            out[at + 3] = 255;
        }
    }
    return out;
}

} // namespace talq
