#include "graphics/Shaders.h"

#include "geometry/Format.h"

#include <epoxy/gl.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace talq {
namespace {

constexpr std::uint32_t compileFailed = 0x80004005u;

[[noreturn]] void fail(const char* name, const std::string& log)
{
    if (log.empty())
        throw std::runtime_error(formatFailure(name, compileFailed));
    throw std::runtime_error(std::string(name) + " " + log);
}

std::string litDefines(bool shadows, int look, LitProgram lit)
{
    return "#define LOOK " + std::to_string(look) + "\n#define SHADOWS " + (shadows ? "1" : "0") + "\n#define PLAIN " +
           (lit == LitProgram::Plain ? "1" : "0") + "\n#define PORTAL " + (lit == LitProgram::Portal ? "1" : "0") +
           "\n";
}

} // namespace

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
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n' || log.back() == ' '))
        log.pop_back();
    return log;
}

int lookVariant(int look)
{
    for (int i = 0; i < 7; ++i)
        if (builtInLooks[i] == look)
            return i;
    return 7;
}

std::uint32_t compileEntry(const char* entry, std::uint32_t stage, const char* source, const std::string& defines)
{
    std::string header = std::string("#version 450 core\n") + defines + "#define ENTRY_" + entry + " 1\n#line 1\n";
    const char* parts[2] = {header.c_str(), source};
    GLuint shader = glCreateShader(stage);
    if (shader == 0)
        fail(entry, "");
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

std::uint32_t linkProgram(const char* name, std::uint32_t vertex, std::uint32_t fragment)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    if (fragment)
        glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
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

void buildPrograms(ShaderPrograms& programs, const char* source, bool shadows, const std::function<void()>& afterVertex)
{
    // A composite program built ahead (for the first loading frames) is kept.
    const std::uint32_t composite = programs.composite;
    programs.composite = 0;
    releasePrograms(programs);
    programs.composite = composite;
    std::vector<GLuint> shaders;
    auto compile = [&](const char* entry, GLenum stage, int look, LitProgram lit = LitProgram::Full) {
        shaders.push_back(compileEntry(entry, stage, source, litDefines(shadows, look, lit)));
        return shaders.back();
    };
    GLuint meshVS = 0;
    try {
        meshVS = compile("MeshVS", GL_VERTEX_SHADER, -1);
        GLuint fullVS = compile("Full", GL_VERTEX_SHADER, -1);
        GLuint shadowVS = compile("Shadow", GL_VERTEX_SHADER, -1);
        if (afterVertex)
            afterVertex();
        for (int v = 0; v < lookVariants; ++v) {
            int look = v < 7 ? builtInLooks[v] : -1;
            GLuint sky = compile("Sky", GL_FRAGMENT_SHADER, look);
            GLuint lit = compile("Lit", GL_FRAGMENT_SHADER, look);
            programs.sky[v] = linkProgram("Sky", fullVS, sky);
            programs.world[v] = linkProgram("Lit", meshVS, lit);
            programs.portal[v] =
                linkProgram("Lit", meshVS, compile("Lit", GL_FRAGMENT_SHADER, look, LitProgram::Portal));
        }
        GLuint glow = compile("Glow", GL_FRAGMENT_SHADER, -1);
        GLuint blur = compile("Blur", GL_FRAGMENT_SHADER, -1);
        GLuint finish = compile("Finish", GL_FRAGMENT_SHADER, -1);
        GLuint depth = compile("Depth", GL_FRAGMENT_SHADER, -1);
        programs.glow = linkProgram("Glow", fullVS, glow);
        programs.blur = linkProgram("Blur", fullVS, blur);
        programs.finish = linkProgram("Finish", fullVS, finish);
        programs.shadow = linkProgram("Shadow", shadowVS, 0);
        programs.depth = linkProgram("Depth", meshVS, depth);
        if (programs.composite == 0)
            programs.composite = linkProgram("Composite", fullVS, compile("Composite", GL_FRAGMENT_SHADER, -1));
    } catch (...) {
        for (GLuint s : shaders)
            glDeleteShader(s);
        releasePrograms(programs);
        throw;
    }
    // MeshVS stays for the plain code programs.
    for (GLuint s : shaders)
        if (s != meshVS)
            glDeleteShader(s);
    programs.source = source;
    programs.shadows = shadows;
    programs.meshVS = meshVS;
}

std::uint32_t plainCodeProgram(ShaderPrograms& programs, int variant, int code)
{
    if (variant < 0 || variant >= lookVariants || code < 0 || code >= plainCodes || programs.meshVS == 0)
        return 0;
    std::uint32_t& program = programs.plainCode[variant][code];
    if (program == 0) {
        const int look = variant < 7 ? builtInLooks[variant] : -1;
        const GLuint lit = compileEntry("Lit", GL_FRAGMENT_SHADER, programs.source,
                                        litDefines(programs.shadows, look, LitProgram::Plain) +
                                            "#define PLAIN_MATERIAL " + std::to_string(code) + "\n");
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
    }
    if (programs.meshVS)
        glDeleteShader(programs.meshVS);
    programs.meshVS = 0;
    for (std::uint32_t* p :
         {&programs.glow, &programs.blur, &programs.finish, &programs.shadow, &programs.composite, &programs.depth})
        remove(*p);
}

} // namespace talq
