#include "tools/content/Content.h"
namespace talq {
WorldContent buildTimberfall() { throw std::runtime_error("todo"); }
WorldContent buildOrbitPier() { throw std::runtime_error("todo"); }
WorldContent buildCrownFoundry() { throw std::runtime_error("todo"); }
WorldContent buildStarberryWorks() { throw std::runtime_error("todo"); }
WorldContent buildBounceback() { throw std::runtime_error("todo"); }
}
