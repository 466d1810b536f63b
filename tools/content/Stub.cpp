/*
 * Three world builders that throw std::runtime_error when called and return no content.
 */
#include "tools/content/Content.h"
namespace talq {
WorldContent buildCrownFoundry() { throw std::runtime_error("todo"); }
WorldContent buildStarberryWorks() { throw std::runtime_error("todo"); }
WorldContent buildBounceback() { throw std::runtime_error("todo"); }
}
