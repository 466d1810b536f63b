#pragma once
// The embedded world shader source and the programs built from it. Needs a current GL context.

#include <cstdint>
#include <functional>
#include <string>

namespace talq {

// Prelude and one "#ifdef ENTRY_<Name>" block per entry point: MeshVS, Full, Shadow (vertex);
// Sky, Lit, Glow, Blur, Finish (fragment); Depth keeps the main pass's opaque depth; Composite
// lays the overlay over the back buffer.
extern const char* const worldShaderSource;

// Compiles one entry point of `source` for `stage` (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER),
// with `defines` ("#define NAME value" lines) in front.
// Throws "<entry> <compiler log>", or "<entry> failed (0x%08x)" when the log is empty.
std::uint32_t compileEntry(const char* entry, std::uint32_t stage, const char* source, const std::string& defines = "");
// The compiler's or linker's log of a shader (program false) or program, trailing blanks dropped.
std::string shaderInfoLog(std::uint32_t object, bool program);
// Links the stages (fragment may be 0); errors as for compileEntry, under `name`.
std::uint32_t linkProgram(const char* name, std::uint32_t vertex, std::uint32_t fragment);

// Sky and Lit are built once per built-in look, so that each program carries only its own
// World's block: a software rasteriser runs every branch of a shader for every pixel.
constexpr int builtInLooks[7] = {21, 9, 18, 22, 27, 29, 28};
constexpr int lookVariants = 8; // the seven, then every other look
int lookVariant(int look);

// The Lit program a surface is drawn with, in drawing order: plain surfaces (codes 0..21 without
// effect flags, but for the portal frame 8, the opening 9 and the hologram grid 20), the portal
// frame and opening without flags, then everything else on the full program. Each short program
// shades its surfaces as the full one does.
enum class LitProgram { Plain = 0, Portal = 1, Full = 2 };
inline LitProgram litProgramFor(float material)
{
    const int code = static_cast<int>(material);
    if (code == 8 || code == 9)
        return LitProgram::Portal;
    return code >= 0 && code <= 21 && code != 20 ? LitProgram::Plain : LitProgram::Full;
}

// The defines an entry is compiled with for a look (-1: every other look, and every entry but Sky
// and Lit) and a Lit program; plainCode >= 0 names a plain program's code.
std::string entryDefines(bool shadows, int look, LitProgram lit = LitProgram::Full, int plainCode = -1);

// The plain codes are 0..21; a plain program per look and code carries only that code's shading.
// The full program is narrowed the same way for each code from 22 up without effect flags (a
// code program), so props and figures skip the shading of every other code.
constexpr int plainCodes = 22;
constexpr int materialCodes = 64; // codes without effect flags
struct ShaderPrograms {
    std::uint32_t world[lookVariants] = {}; // MeshVS + Lit
    // MeshVS + Lit for plain surfaces of one code, made when first drawn (see plainCodeProgram).
    std::uint32_t plainCode[lookVariants][plainCodes] = {};
    // MeshVS + Lit in full for one code of plainCodes..materialCodes - 1, made when first drawn.
    std::uint32_t fullCode[lookVariants][materialCodes - plainCodes] = {};
    std::uint32_t portal[lookVariants] = {}; // MeshVS + Lit for the portal frame and opening alone
    std::uint32_t sky[lookVariants] = {};    // Full + Sky
    std::uint32_t glow = 0;                  // Full + Glow
    std::uint32_t blur = 0;                  // Full + Blur
    std::uint32_t finish = 0;                // Full + Finish
    std::uint32_t shadow = 0;                // Shadow, depth only
    std::uint32_t depth = 0;                 // MeshVS + Depth: the main pass's depth pre-pass
    std::uint32_t composite = 0;             // Full + Composite
    // What plainCodeProgram and lookPrograms build from: the source, its shadow setting and the
    // compiled vertex entries.
    const char* source = nullptr;
    bool shadows = false;
    std::uint32_t meshVS = 0;
    std::uint32_t fullVS = 0; // the compiled Full, for the looks built later
};

// Full + Composite alone (nothing when it exists), so the overlay shows before the other programs.
void buildCompositeProgram(ShaderPrograms& programs, const char* source);
// Compiles the vertex entries, calls `afterVertex`, then the fragment entries, and links; a
// composite program built ahead is kept. Without shadows, Lit never samples the shadow map.
// Sky and Lit are built per look, Lit in full and for the portal (PORTAL 1): the first
// `firstLooks` look variants now, the others by lookPrograms; the plain programs (PLAIN 1) when
// first drawn.
void buildPrograms(ShaderPrograms& programs, const char* source, bool shadows, const std::function<void()>& afterVertex,
                   int firstLooks = lookVariants);
// Builds the Sky and Lit programs of a look variant unless they exist; false for a variant out of
// range or before buildPrograms. A build failure throws as buildPrograms.
bool lookPrograms(ShaderPrograms& programs, int variant);
void releasePrograms(ShaderPrograms& programs);
// The plain program of look variant `variant` for plain code `code`, built on first use; 0 for a
// variant or code out of range or before buildPrograms. A build failure throws as buildPrograms.
std::uint32_t plainCodeProgram(ShaderPrograms& programs, int variant, int code);
// The code program of look variant `variant` for a code of plainCodes..materialCodes - 1, built
// on first use; 0 as for plainCodeProgram.
std::uint32_t fullCodeProgram(ShaderPrograms& programs, int variant, int code);

// A new vertex array of the hand models' rows (position, normal, texture point, weights), all
// read from binding 0.
std::uint32_t createHandLayout();

} // namespace talq
