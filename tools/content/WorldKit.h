#pragma once
// Shared pieces of the World builders: the common head of construct.def, and small kits of
// elements (slabs, railings, figures, plants) that several Worlds draw.
#include "tools/content/Content.h"

#include <string>
#include <vector>

namespace talq {

struct SiteLine {
    std::string name;
    Vec3 position;
};

// The keywords every construct.def starts with, in their order.
struct DefinitionHead {
    int id = 0;
    std::string slug;
    std::string title;
    std::string category;
    std::string hint;
    std::string boundsLabel;
    Vec3 spawn;
    bool danger = false;
    int sky = 0;
    std::uint32_t skyColours[4] = {};
    double skyDensity = 0.01;
    double surface[6] = {0.4, 0.8, 0.3, 0.5, 0.5, 0.2};
    int motesCount = 0;
    std::uint32_t motesColour = 0xffffff;
    std::vector<SiteLine> sites;
};

// The head lines, one keyword per line, ending after the site lines.
std::string definitionHeadText(const DefinitionHead& head);
// Checks the head against the parser's ranges that need no World rules.
void checkDefinitionHead(const DefinitionHead& head);

std::string defPoint(Vec3 p);

// An upright figure of simple solids: feet at the origin, facing +z.
struct FigureStyle {
    double height = 1.75;
    double girth = 1.0;
    std::uint32_t coat = 0x3355aa;
    std::uint32_t skin = 0xd8a27a;
    std::uint32_t trim = 0xffd070;
    std::uint32_t material = 0;
    int segments = 10;
};
void addFigure(ElementList& list, Vec3 base, double yaw, const FigureStyle& style);

// A simple conifer of stacked cones, used by the preview and the scenery.
void addConifer(ElementList& list, Vec3 base, double height, double radius, std::uint32_t colour, int segments);

// A rail of posts and a top bar from a to b.
void addRailing(ElementList& list, Vec3 a, Vec3 b, double height, Paint paint);

// A flat slab with its top at y, from corner (x0, z0) to (x1, z1).
void addSlab(ElementList& list, double x0, double z0, double x1, double z1, double top, double thickness, Paint paint);

struct FloorRect {
    double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};
// Merges a grid of cells (row-major, nx by nz, cell size from corner x0, z0) into rectangles:
// runs along x, stacked over consecutive rows while the run stays the same.
std::vector<FloorRect> mergeCells(const std::vector<std::uint8_t>& on, int nx, int nz, double x0, double z0,
                                  double cell);

// Colours as 0xRRGGBB scaled by a brightness factor.
std::uint32_t shadeColour(std::uint32_t colour, double factor);

} // namespace talq
