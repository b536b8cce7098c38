// The OpenGL backend: shaders and programs, and what a program's inputs and uniforms stand for.

#include <epoxy/gl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "kit/GlBackend.h"

namespace kit::detail {

namespace {

// N for the instance input "i_dataN" (N below kMaxInstanceInputs), otherwise −1.
int8_t instanceInputIndex(const char* name) {
    // The text after the prefix must be a whole number. "i_data3" gives 3, while "i_data",
    // "i_data3x" and "i_data12" give −1, the last because 12 is not below kMaxInstanceInputs.
    constexpr const char* kPrefix = "i_data";
    constexpr size_t kPrefixLength = 6;
    if (std::strncmp(name, kPrefix, kPrefixLength) != 0) return -1;
    const char* digits = name + kPrefixLength;
    int index = 0;
    const auto [end, error] = std::from_chars(digits, digits + std::strlen(digits), index);
    if (error != std::errc() || end == digits || *end != '\0' || index >= kMaxInstanceInputs) return -1;
    return int8_t(index);
}

}  // namespace

// Compares whole names, so "u_view" cannot match "u_viewRect" and the order of the table does not
// matter. A name not in the table gives None. linkProgram passes array names without their
// brackets.
Predefined predefinedFromName(const std::string& name) {
    static const std::pair<const char*, Predefined> kNames[] = {
        {"u_viewRect", Predefined::ViewRect},
        {"u_viewTexel", Predefined::ViewTexel},
        {"u_view", Predefined::View},
        {"u_invView", Predefined::InvView},
        {"u_proj", Predefined::Proj},
        {"u_invProj", Predefined::InvProj},
        {"u_viewProj", Predefined::ViewProj},
        {"u_invViewProj", Predefined::InvViewProj},
        {"u_model", Predefined::Model},
        {"u_modelView", Predefined::ModelView},
        {"u_modelViewProj", Predefined::ModelViewProj},
        {"u_alphaRef4", Predefined::AlphaRef},
        {"bgfx_ndc", Predefined::Ndc},
    };
    for (const auto& [n, p] : kNames) {
        if (name == n) return p;
    }
    return Predefined::None;
}

// Overwrites the table entry without deleting an earlier GL shader. The front end gives a handle
// out again only after destroy() has run for it.
void GlBackend::createShader(uint16_t handle, const ShaderBinary& binary) {
    GlShader& s = shaders_[handle];
    s = GlShader{};
    const GLenum stage = binary.stage == ShaderStage::Vertex     ? GL_VERTEX_SHADER
                         : binary.stage == ShaderStage::Fragment ? GL_FRAGMENT_SHADER
                                                                 : GL_COMPUTE_SHADER;
    s.id = compileShader(stage, binary.code);
    // createProgram looks at this flag, so a shader that failed here is never handed to the
    // linker.
    s.compiled = s.id != 0;
}

void GlBackend::createProgram(uint16_t handle, uint16_t vertex, uint16_t fragment) {
    GlProgram& p = programs_[handle];
    p = GlProgram{};
    // The program entry stays at its defaults when either stage failed. compileShader has already
    // reported the reason.
    if (!shaders_[vertex].compiled || !shaders_[fragment].compiled) return;
    p = linkProgram(shaders_[vertex].id, shaders_[fragment].id);
}

GLuint GlBackend::compileShader(GLenum stage, const std::string& code) {
    GLuint id = glCreateShader(stage);
    const char* text = code.c_str();
    // With a null length array, GL reads the text up to its terminating zero.
    glShaderSource(id, 1, &text, nullptr);
    glCompileShader(id);
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
        // The log length counts the terminating zero and is 0 when there is no log. One byte at
        // least keeps the buffer valid for the call below.
        std::string infoLog(size_t(std::max(length, 1)), '\0');
        glGetShaderInfoLog(id, GLsizei(infoLog.size()), nullptr, infoLog.data());
        report(MessageLevel::Error, "%s shader does not compile:\n%s",
               stage == GL_VERTEX_SHADER     ? "vertex"
               : stage == GL_FRAGMENT_SHADER ? "fragment"
                                             : "compute",
               infoLog.c_str());
        glDeleteShader(id);
        return 0;
    }
    return id;
}

GlProgram GlBackend::linkProgram(GLuint vertex, GLuint fragment) {
    GlProgram p;
    p.id = glCreateProgram();
    glAttachShader(p.id, vertex);
    glAttachShader(p.id, fragment);
    glLinkProgram(p.id);
    // A deleted shader lives on while it is attached to a program. Detaching after the link lets
    // glDeleteShader free it at once, and the linked program no longer needs it.
    glDetachShader(p.id, vertex);
    glDetachShader(p.id, fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(p.id, GL_INFO_LOG_LENGTH, &length);
        std::string infoLog(size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(p.id, GLsizei(infoLog.size()), nullptr, infoLog.data());
        report(MessageLevel::Error, "program does not link:\n%s", infoLog.c_str());
        glDeleteProgram(p.id);
        return GlProgram{};
    }
    GLint count = 0;
    char name[256];
    glGetProgramiv(p.id, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        GLint size;
        GLenum type;
        glGetActiveAttrib(p.id, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        ProgramInput input;
        input.location = glGetAttribLocation(p.id, name);
        // Built-in inputs such as gl_VertexID are listed as active but have no location, so there
        // is nothing to bind for them.
        if (input.location < 0) continue;
        for (size_t a = 0; a < size_t(Attrib::Count); ++a) {
            if (std::strcmp(name, attribName(Attrib(a))) == 0) input.attrib = int8_t(a);
        }
        input.instance = instanceInputIndex(name);
        p.inputs.push_back(input);
    }
    glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        ProgramUniform u;
        glGetActiveUniform(p.id, GLuint(i), sizeof(name), nullptr, &u.size, &u.type, name);
        u.location = glGetUniformLocation(p.id, name);
        // Members of uniform blocks are active too, but have location −1 and cannot be set one by
        // one.
        if (u.location < 0) continue;
        u.name = name;
        // GL lists an array as "name[0]". The location is looked up with that full name first,
        // then "u_x[0]" is cut to "u_x" so that it can match a name given without brackets.
        if (const size_t bracket = u.name.find('['); bracket != std::string::npos) u.name.resize(bracket);
        u.predefined = predefinedFromName(u.name);
        p.uniforms.push_back(std::move(u));
    }
    return p;
}

// Returns a default program when either binary cannot be read, before any GL object is made.
GlProgram GlBackend::buildInternalProgram(const uint8_t* vs, size_t vsSize, const uint8_t* fs, size_t fsSize) {
    const auto v = readShaderBinary(vs, vsSize);
    const auto f = readShaderBinary(fs, fsSize);
    if (!v || !f) return {};
    return buildProgram(v->code, f->code);
}

GlProgram GlBackend::buildProgram(const std::string& vertexCode, const std::string& fragmentCode) {
    // Both stages are compiled even when the first fails, so one run reports the errors of both.
    const GLuint vid = compileShader(GL_VERTEX_SHADER, vertexCode);
    const GLuint fid = compileShader(GL_FRAGMENT_SHADER, fragmentCode);
    GlProgram p;
    if (vid != 0 && fid != 0) p = linkProgram(vid, fid);
    // linkProgram has detached the shaders by now, so they can go whether or not the link
    // succeeded.
    if (vid != 0) glDeleteShader(vid);
    if (fid != 0) glDeleteShader(fid);
    return p;
}

}  // namespace kit::detail
