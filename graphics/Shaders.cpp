/*
 * Compiles single entries of one shader source and links them into the programs held by
 * ShaderPrograms, where a handle of 0 means not built. entryDefines writes the macros,
 * compileEntry puts them ahead of the source, and linkProgram joins the stages. buildPrograms has
 * to succeed first: it makes the fixed passes and keeps the source pointer and two vertex shaders,
 * from which lookPrograms and the two code functions build further programs on first request.
 * Failures are thrown with the driver's log after the objects made on the way are deleted, and
 * releasePrograms returns the handles to 0.
 */
#include "graphics/Shaders.h"

#include "geometry/Format.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace talq {
namespace {

constexpr std::uint32_t compileFailed = 0x80004005u;

// The message is the name followed by the log, or a formatted failure code when the driver gave no
// log.
[[noreturn]] void fail(const char* name, const std::string& log)
{
    if (log.empty())
        throw std::runtime_error(formatFailure(name, compileFailed));
    throw std::runtime_error(std::string(name) + " " + log);
}

} // namespace

// Each macro ends its line, so the result can be put straight before more source. For shadows off,
// look 21, Plain and code 3 it defines LOOK 21, SHADOWS 0, PLAIN 1, PORTAL 0 and PLAIN_MATERIAL 3.
// A negative code leaves PLAIN_MATERIAL undefined instead of giving it a value.
std::string entryDefines(bool shadows, int look, LitProgram lit, int plainCode)
{
    std::string defines = "#define LOOK " + std::to_string(look) + "\n#define SHADOWS " + (shadows ? "1" : "0") +
                          "\n#define PLAIN " + (lit == LitProgram::Plain ? "1" : "0") + "\n#define PORTAL " +
                          (lit == LitProgram::Portal ? "1" : "0") + "\n";
    if (plainCode >= 0)
        defines += "#define PLAIN_MATERIAL " + std::to_string(plainCode) + "\n";
    return defines;
}

std::string shaderInfoLog(std::uint32_t object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        if (program)
            glGetProgramInfoLog(object, length, nullptr, log.data());
        else
            glGetShaderInfoLog(object, length, nullptr, log.data());
    }
    // The reported length includes the terminating null, which is trimmed here with trailing
    // blanks and newlines. A log of nothing else becomes empty, and fail then uses its code.
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n' || log.back() == ' '))
        log.pop_back();
    return log;
}

// Gives the index of a built-in look, the reverse of the lookup in buildLook. Every other look
// shares variant 7, which is compiled with LOOK -1.
int lookVariant(int look)
{
    for (int i = 0; i < 7; ++i)
        if (builtInLooks[i] == look)
            return i;
    return 7;
}

// Returns a shader the caller must delete, or throws with nothing left behind.
std::uint32_t compileEntry(const char* entry, std::uint32_t stage, const char* source, const std::string& defines)
{
    // The version directive has to come first in a shader, so the source must not bring its own.
    // The closing line directive restarts the count, so errors carry the source's own line numbers
    // and not ones shifted by the defines.
    std::string header = std::string("#version 450 core\n") + defines + "#define ENTRY_" + entry + " 1\n#line 1\n";
    const char* parts[2] = {header.c_str(), source};
    GLuint shader = glCreateShader(stage);
    if (shader == 0)
        fail(entry, "");
    // Without lengths both parts are read up to their null. OpenGL copies the text, so header need
    // not outlive the call.
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = shaderInfoLog(shader, false);
        glDeleteShader(shader);
        fail(entry, log);
    }
    return shader;
}

// A fragment of 0 links the vertex stage alone, as the shadow program does. The shaders stay the
// caller's to delete, on failure too.
std::uint32_t linkProgram(const char* name, std::uint32_t vertex, std::uint32_t fragment)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    if (fragment)
        glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // Detached whether or not linking worked: a linked program no longer needs its shaders, and an
    // attached one would outlive its own deletion.
    glDetachShader(program, vertex);
    if (fragment)
        glDetachShader(program, fragment);
    if (ok != GL_TRUE) {
        std::string log = shaderInfoLog(program, true);
        glDeleteProgram(program);
        fail(name, log);
    }
    return program;
}

// Can run before buildPrograms, as it takes the source as an argument and touches only the
// composite handle. Nothing happens when that program exists already.
void buildCompositeProgram(ShaderPrograms& programs, const char* source)
{
    if (programs.composite)
        return;
    const std::string defines = "#define LOOK -1\n#define SHADOWS 0\n#define PLAIN 0\n#define PORTAL 0\n";
    GLuint fullVS = compileEntry("Full", GL_VERTEX_SHADER, source, defines);
    GLuint composite = 0;
    try {
        composite = compileEntry("Composite", GL_FRAGMENT_SHADER, source, defines);
        programs.composite = linkProgram("Composite", fullVS, composite);
    } catch (...) {
        glDeleteShader(fullVS);
        if (composite)
            glDeleteShader(composite);
        throw;
    }
    glDeleteShader(fullVS);
    glDeleteShader(composite);
}

namespace {

// Sky, Lit and the portal's Lit of one look variant; shaders made go to `made`.
void buildLook(ShaderPrograms& programs, int v, GLuint fullVS, GLuint meshVS, std::vector<GLuint>& made)
{
    // Both LOOK and the macros taken from programs must be settled by now, so buildPrograms stores
    // source and shadows before it comes here.
    const int look = v < 7 ? builtInLooks[v] : -1;
    auto compile = [&](LitProgram lit, const char* entry) {
        // Each shader is recorded as soon as it compiles, so if a later one throws, the caller can
        // still delete the earlier ones.
        made.push_back(
            compileEntry(entry, GL_FRAGMENT_SHADER, programs.source, entryDefines(programs.shadows, look, lit)));
        return made.back();
    };
    programs.sky[v] = linkProgram("Sky", fullVS, compile(LitProgram::Full, "Sky"));
    programs.world[v] = linkProgram("Lit", meshVS, compile(LitProgram::Full, "Lit"));
    programs.portal[v] = linkProgram("Lit", meshVS, compile(LitProgram::Portal, "Lit"));
}

} // namespace

// Replaces all programs but a composite one built ahead. afterVertex is called once the three
// vertex shaders have compiled, and firstLooks is how many look variants to build now: 3 builds
// variants 0, 1 and 2, while a negative number builds none.
void buildPrograms(ShaderPrograms& programs, const char* source, bool shadows, const std::function<void()>& afterVertex,
                   int firstLooks)
{
    // A composite program built ahead (for the first loading frames) is kept.
    const std::uint32_t composite = programs.composite;
    // Zeroed for the moment so that releasePrograms passes over it.
    programs.composite = 0;
    releasePrograms(programs);
    programs.composite = composite;
    // Kept for the variants compiled later, so the text must outlive this call.
    programs.source = source;
    programs.shadows = shadows;
    std::vector<GLuint> shaders;
    auto compile = [&](const char* entry, GLenum stage) {
        shaders.push_back(compileEntry(entry, stage, source, entryDefines(shadows, -1)));
        return shaders.back();
    };
    GLuint meshVS = 0;
    try {
        meshVS = compile("MeshVS", GL_VERTEX_SHADER);
        GLuint fullVS = compile("Full", GL_VERTEX_SHADER);
        GLuint shadowVS = compile("Shadow", GL_VERTEX_SHADER);
        if (afterVertex)
            afterVertex();
        for (int v = 0; v < std::clamp(firstLooks, 0, lookVariants); ++v)
            buildLook(programs, v, fullVS, meshVS, shaders);
        GLuint glow = compile("Glow", GL_FRAGMENT_SHADER);
        GLuint blur = compile("Blur", GL_FRAGMENT_SHADER);
        GLuint finish = compile("Finish", GL_FRAGMENT_SHADER);
        GLuint depth = compile("Depth", GL_FRAGMENT_SHADER);
        programs.glow = linkProgram("Glow", fullVS, glow);
        programs.blur = linkProgram("Blur", fullVS, blur);
        programs.finish = linkProgram("Finish", fullVS, finish);
        programs.shadow = linkProgram("Shadow", shadowVS, 0);
        programs.depth = linkProgram("Depth", meshVS, depth);
        if (programs.composite == 0)
            programs.composite = linkProgram("Composite", fullVS, compile("Composite", GL_FRAGMENT_SHADER));
        // Full stays for the looks built later.
        programs.fullVS = fullVS;
    } catch (...) {
        for (GLuint s : shaders)
            glDeleteShader(s);
        // The full-screen vertex shader is in the list just deleted, so its handle is cleared
        // before releasePrograms could delete it again. A composite program built ahead is
        // released here as well.
        programs.fullVS = 0;
        releasePrograms(programs);
        throw;
    }
    // MeshVS stays for the plain code programs and the looks built later.
    for (GLuint s : shaders)
        if (s != meshVS && s != programs.fullVS)
            glDeleteShader(s);
    // Set last, after everything has succeeded, because the later builders take a nonzero handle
    // as permission to link with it.
    programs.meshVS = meshVS;
}

// Returns false for a variant out of range or before buildPrograms has succeeded, and true once
// the variant's three programs exist, building them if needed.
bool lookPrograms(ShaderPrograms& programs, int variant)
{
    if (variant < 0 || variant >= lookVariants || programs.meshVS == 0 || programs.fullVS == 0)
        return false;
    // The world program stands for all three, since a failed build clears them together.
    if (programs.world[variant] != 0)
        return true;
    std::vector<GLuint> shaders;
    try {
        buildLook(programs, variant, programs.fullVS, programs.meshVS, shaders);
    } catch (...) {
        // Linking may have failed after the sky program was stored. Clearing all three makes the
        // next call try again from the start.
        for (std::uint32_t* p : {&programs.sky[variant], &programs.world[variant], &programs.portal[variant]}) {
            if (*p)
                glDeleteProgram(*p);
            *p = 0;
        }
        for (GLuint s : shaders)
            glDeleteShader(s);
        throw;
    }
    for (GLuint s : shaders)
        glDeleteShader(s);
    return true;
}

namespace {

// A program narrowed to one code: plain codes on the plain block, the others on the full one.
std::uint32_t codeProgram(ShaderPrograms& programs, int variant, int code, std::uint32_t& program)
{
    // The slot is filled only after a successful link, so a failure leaves it at 0 and the next
    // request compiles again.
    if (program == 0) {
        const int look = variant < 7 ? builtInLooks[variant] : -1;
        const LitProgram kind = code < plainCodes ? LitProgram::Plain : LitProgram::Full;
        const GLuint lit =
            compileEntry("Lit", GL_FRAGMENT_SHADER, programs.source, entryDefines(programs.shadows, look, kind, code));
        try {
            program = linkProgram("Lit", programs.meshVS, lit);
        } catch (...) {
            glDeleteShader(lit);
            throw;
        }
        glDeleteShader(lit);
    }
    return program;
}

} // namespace

std::uint32_t plainCodeProgram(ShaderPrograms& programs, int variant, int code)
{
    if (variant < 0 || variant >= lookVariants || code < 0 || code >= plainCodes || programs.meshVS == 0)
        return 0;
    return codeProgram(programs, variant, code, programs.plainCode[variant][code]);
}

std::uint32_t fullCodeProgram(ShaderPrograms& programs, int variant, int code)
{
    if (variant < 0 || variant >= lookVariants || code < plainCodes || code >= materialCodes || programs.meshVS == 0)
        return 0;
    // Full codes start where the plain ones end, so code plainCodes + 2 is kept in slot 2.
    return codeProgram(programs, variant, code, programs.fullCode[variant][code - plainCodes]);
}

// Handles are zeroed as they are deleted, so calling this twice is harmless. The source pointer
// and shadow setting are left as they are.
void releasePrograms(ShaderPrograms& programs)
{
    auto remove = [](std::uint32_t& program) {
        if (program)
            glDeleteProgram(program);
        program = 0;
    };
    for (int v = 0; v < lookVariants; ++v) {
        remove(programs.world[v]);
        remove(programs.portal[v]);
        remove(programs.sky[v]);
        for (std::uint32_t& program : programs.plainCode[v])
            remove(program);
        for (std::uint32_t& program : programs.fullCode[v])
            remove(program);
    }
    for (std::uint32_t* shader : {&programs.meshVS, &programs.fullVS}) {
        if (*shader)
            glDeleteShader(*shader);
        *shader = 0;
    }
    for (std::uint32_t* p :
         {&programs.glow, &programs.blur, &programs.finish, &programs.shadow, &programs.composite, &programs.depth})
        remove(*p);
}

// Describes the attributes only; the caller attaches a buffer to binding 0 with its stride and
// owns the vertex array.
std::uint32_t createHandLayout()
{
    GLuint layout = 0;
    glCreateVertexArrays(1, &layout);
    const GLint sizes[4] = {3, 3, 2, 3};
    // Each offset follows from the floats before it: 3 x 4 = 12, another 12 gives 24, and 2 x 4
    // more gives 32.
    const GLuint offsets[4] = {0, 12, 24, 32};
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexArrayAttrib(layout, a);
        glVertexArrayAttribFormat(layout, a, sizes[a], GL_FLOAT, GL_FALSE, offsets[a]);
        glVertexArrayAttribBinding(layout, a, 0);
    }
    return layout;
}

} // namespace talq
