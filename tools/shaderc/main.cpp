// The shader compiler: turns a ".sc" shader source into the kit's shader binary with GLSL for the
// OpenGL backend, after checking the GLSL with glslang.
//
//   shaderc -f <source> -o <output> [-i <include dir>]... [--varyingdef <file>] [--define "A;B=1;"]
//           --type vertex|fragment|compute [--platform <name>] [-p <profile>] [--bin2c [<array name>]]
//
// Exit code 0 on success; 1 when the source cannot be compiled (the error is printed and nothing is
// written); 2 for a bad command line.

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/ShaderBinary.h"
#include "orvel/assets/ShaderIncludes.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: shaderc -f <source> -o <output> --type vertex|fragment|compute [-i <include dir>]...\n"
    "               [--varyingdef <file>] [--define \"A;B=1;\"] [--platform <name>] [-p <profile>]\n"
    "               [--bin2c [<array name>]] [--verbose]\n";

struct Options {
    std::string source;
    std::string output;
    std::vector<std::string> includes;
    std::string varyingDef;
    std::vector<std::string> defines;
    std::string type;
    std::string platform = "linux";
    std::string profile;
    bool bin2c = false;
    std::string bin2cName;
    bool verbose = false;
};

struct UsageError {
    std::string message;
};

struct CompileError {
    std::string message;
};

std::vector<std::string> split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (std::strchr(separators, c) != nullptr) {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

Options parseArguments(int argc, char** argv) {
    Options o;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc) throw UsageError{std::string("missing value after ") + argv[i]};
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.empty()) continue;  // an empty program-name token from a caller that builds a command line
        if (a == "-f") {
            o.source = value(i);
        } else if (a == "-o") {
            o.output = value(i);
        } else if (a == "-i") {
            for (const std::string& dir : split(value(i), ";")) o.includes.push_back(dir);
        } else if (a == "--varyingdef") {
            o.varyingDef = value(i);
        } else if (a == "--define") {
            for (const std::string& d : split(value(i), ";")) o.defines.push_back(trim(d));
        } else if (a == "--type") {
            o.type = value(i);
        } else if (a == "--platform") {
            o.platform = value(i);
        } else if (a == "-p" || a == "--profile") {
            o.profile = value(i);
        } else if (a == "--bin2c") {
            o.bin2c = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') o.bin2cName = argv[++i];
        } else if (a == "-O") {
            value(i);  // optimisation level: the GLSL is handed to the driver as it is
        } else if (a == "--debug" || a == "--disasm" || a == "--Werror" || a == "--raw") {
            // Accepted for compatibility; no effect on GLSL output.
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "-v" || a == "--version") {
            std::printf("shaderc (kit shader binary version %u)\n", kit::kShaderBinaryVersion);
            std::exit(0);
        } else {
            throw UsageError{"unknown argument '" + a + "'"};
        }
    }
    if (o.source.empty()) throw UsageError{"no source file given (-f)"};
    if (o.output.empty()) throw UsageError{"no output file given (-o)"};
    if (o.type.empty()) throw UsageError{"no shader type given (--type)"};
    static const std::set<std::string> kTypes = {"vertex", "fragment", "compute", "v", "f", "c"};
    if (!kTypes.count(o.type)) throw UsageError{"unknown shader type '" + o.type + "'"};
    static const std::set<std::string> kPlatforms = {"linux", "windows", "osx", "ios", "android", "asm.js", "orbis"};
    if (!kPlatforms.count(o.platform)) throw UsageError{"unknown platform '" + o.platform + "'"};
    if (!o.profile.empty()) {
        const bool numeric =
            std::all_of(o.profile.begin(), o.profile.end(), [](char c) { return std::isdigit(uint8_t(c)); });
        if (!numeric) {
            throw UsageError{"profile '" + o.profile + "' is not a GLSL version; this compiler writes GLSL only"};
        }
        // Digits only, but possibly more than an int holds.
        int version = 0;
        const auto [end, error] = std::from_chars(o.profile.data(), o.profile.data() + o.profile.size(), version);
        if (error != std::errc() || end != o.profile.data() + o.profile.size() || version < 100 || version > 460) {
            throw UsageError{"unknown GLSL profile '" + o.profile + "'"};
        }
    }
    return o;
}

kit::ShaderStage stageOf(const std::string& type) {
    if (type == "vertex" || type == "v") return kit::ShaderStage::Vertex;
    if (type == "fragment" || type == "f") return kit::ShaderStage::Fragment;
    return kit::ShaderStage::Compute;
}

// ---- Sources ------------------------------------------------------------------------------------

struct Line {
    std::string text;
    std::string file;
    int line = 0;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CompileError{path.string() + ": error: cannot open file"};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

class Expander {
public:
    Expander(const std::vector<std::string>& includes, fs::path sourceDir)
        : includes_(includes.begin(), includes.end()), sourceDir_(std::move(sourceDir)) {}

    void expand(const fs::path& file, int depth, std::vector<Line>& out) {
        if (depth > orvel::kMaxShaderIncludeDepth) {
            throw CompileError{file.string() + ": error: includes nested too deeply"};
        }
        const std::vector<std::string> text = lines(readText(file));
        for (size_t n = 0; n < text.size(); ++n) {
            const std::string& raw = text[n];
            if (const std::optional<orvel::ShaderInclude> include = orvel::parseShaderInclude(raw)) {
                const fs::path found = orvel::findShaderInclude(*include, file.parent_path(), includes_, sourceDir_);
                if (found.empty()) {
                    throw CompileError{file.string() + ":" + std::to_string(n + 1) +
                                       ": error: cannot find include file '" + include->name + "'"};
                }
                out.push_back({"", file.string(), int(n + 1)});
                expand(found, depth + 1, out);
                continue;
            }
            out.push_back({raw, file.string(), int(n + 1)});
        }
    }

private:
    std::vector<fs::path> includes_;
    fs::path sourceDir_;
};

struct Varying {
    std::string qualifiers;
    std::string type;
    std::string name;
};

std::string stripComments(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, Varying> parseVaryingDef(const fs::path& path) {
    std::map<std::string, Varying> varyings;
    const std::string text = stripComments(readText(path));
    for (const std::string& raw : split(text, ";")) {
        const std::string statement = trim(raw);
        if (statement.empty()) continue;
        const size_t colon = statement.find(':');
        const std::vector<std::string> words = split(statement.substr(0, colon), " \t\r\n");
        if (colon == std::string::npos || words.size() < 2) {
            throw CompileError{path.string() + ": error: cannot read varying definition '" + statement + "'"};
        }
        Varying v;
        v.name = words.back();
        v.type = words[words.size() - 2];
        for (size_t i = 0; i + 2 < words.size(); ++i) v.qualifiers += words[i] + " ";
        varyings[v.name] = v;
    }
    return varyings;
}

// Takes the "$input a, b" and "$output c" lines out of the source; a comment may close either line.
void takeDirectives(std::vector<Line>& source, std::vector<std::string>& inputs, std::vector<std::string>& outputs) {
    for (Line& line : source) {
        const std::string s = trim(stripComments(line.text));
        std::vector<std::string>* target = nullptr;
        size_t skip = 0;
        if (s.compare(0, 6, "$input") == 0) {
            target = &inputs;
            skip = 6;
        } else if (s.compare(0, 7, "$output") == 0) {
            target = &outputs;
            skip = 7;
        }
        if (target == nullptr) continue;
        for (const std::string& name : split(s.substr(skip), ", \t")) target->push_back(name);
        line.text.clear();
    }
}

// i_data0 to i_data4: the instance attributes a vertex shader may take without a declaration.
constexpr int kUndeclaredInstanceAttributes = 5;

// Shaders written for other compilers use M_PI without defining it; a shader that defines it keeps its own.
constexpr const char* kPi = "3.1415926535897932384626433832795";

// Whether a "#define <name>" line of the source or a --define gives the macro its own value.
bool definesMacro(const std::vector<Line>& body, const std::vector<std::string>& defines, const std::string& name) {
    for (const std::string& define : defines) {
        if (define.substr(0, define.find('=')) == name) return true;
    }
    for (const Line& l : body) {
        std::string s = trim(l.text);
        if (s.empty() || s[0] != '#') continue;
        s = trim(s.substr(1));
        if (s.compare(0, 6, "define") != 0) continue;
        const std::vector<std::string> words = split(s.substr(6), " \t(");
        if (!words.empty() && words[0] == name) return true;
    }
    return false;
}

// From GLSL 4.10 on, a vertex shader may choose the layer or viewport it draws to through an extension.
constexpr int kVertexLayerVersion = 410;

bool writesLayerOrViewport(const std::vector<Line>& body) {
    std::string text;
    for (const Line& l : body) text += l.text + "\n";
    text = stripComments(text);
    return text.find("gl_Layer") != std::string::npos || text.find("gl_ViewportIndex") != std::string::npos;
}

int glslVersion(const Options& o, kit::ShaderStage stage) {
    const int requested = o.profile.empty() ? 120 : std::stoi(o.profile);
    if (stage == kit::ShaderStage::Compute) return std::max(requested, 430);
    // Core-profile contexts take GLSL 3.30 and later; older profiles are written as 3.30.
    return std::max(requested, 330);
}

EShLanguage glslangStage(kit::ShaderStage stage) {
    switch (stage) {
        case kit::ShaderStage::Vertex: return EShLangVertex;
        case kit::ShaderStage::Fragment: return EShLangFragment;
        default: return EShLangCompute;
    }
}

// glslang's "ERROR: 0:12: message" lines, pointed back at the original files.
std::string mapLog(const std::string& log, const std::vector<Line>& all) {
    std::string out;
    for (const std::string& raw : lines(log)) {
        std::string kind;
        std::string rest;
        if (raw.compare(0, 7, "ERROR: ") == 0) {
            kind = "error";
            rest = raw.substr(7);
        } else if (raw.compare(0, 9, "WARNING: ") == 0) {
            kind = "warning";
            rest = raw.substr(9);
        } else {
            if (!trim(raw).empty()) out += raw + "\n";
            continue;
        }
        // "0:12: text"
        const size_t first = rest.find(':');
        const size_t second = first == std::string::npos ? std::string::npos : rest.find(':', first + 1);
        int lineNumber = -1;
        if (second != std::string::npos) {
            try {
                lineNumber = std::stoi(rest.substr(first + 1, second - first - 1));
            } catch (...) {
                lineNumber = -1;
            }
        }
        if (lineNumber >= 1 && size_t(lineNumber) <= all.size()) {
            const Line& l = all[size_t(lineNumber) - 1];
            out += l.file + ":" + std::to_string(l.line) + ": " + kind + ":" + rest.substr(second + 1) + "\n";
        } else {
            out += kind + ": " + rest + "\n";
        }
    }
    return out;
}

uint8_t uniformType(int glType, const std::string& name) {
    switch (glType) {
        case 0x8B52: return 1;  // vec4
        case 0x8B5B: return 2;  // mat3
        case 0x8B5C: return 3;  // mat4
        case 0x8B5D:
        case 0x8B5E:
        case 0x8B5F:
        case 0x8B60:
        case 0x8B61:
        case 0x8B62:
        case 0x8B63:
        case 0x8B64:
        case 0x8DC0:
        case 0x8DC1:
        case 0x8DC4:
        case 0x8DC5:
        case 0x8DCA:
        case 0x8DCB:
        case 0x8DCC:
        case 0x8DCF:
        case 0x8DD2:
        case 0x8DD3:
        case 0x8DD4:
        case 0x8DD7:
        case 0x900C:
        case 0x900D: return 0;  // samplers
        default:
            throw CompileError{"error: uniform '" + name +
                               "' has a type the rendering kit cannot set (use vec4, mat3, mat4 or a sampler)"};
    }
}

kit::ShaderBinary compile(const Options& o) {
    const kit::ShaderStage stage = stageOf(o.type);
    const fs::path source(o.source);
    std::vector<Line> body;
    Expander(o.includes, source.parent_path()).expand(source, 0, body);

    std::vector<std::string> inputs, outputs;
    takeDirectives(body, inputs, outputs);

    std::map<std::string, Varying> varyings;
    if (!inputs.empty() || !outputs.empty()) {
        const fs::path def = o.varyingDef.empty() ? source.parent_path() / "varying.def.sc" : fs::path(o.varyingDef);
        varyings = parseVaryingDef(def);
    }
    // Vertex shaders written for other compilers of this dialect take the first instance attributes
    // without declaring them: their type and name are fixed. One the definitions declare keeps its own.
    for (int i = 0; i < kUndeclaredInstanceAttributes; ++i) {
        const std::string name = "i_data" + std::to_string(i);
        varyings.try_emplace(name, Varying{"", "vec4", name});
    }
    auto lookup = [&](const std::string& name, const char* what) -> const Varying& {
        auto it = varyings.find(name);
        if (it == varyings.end()) {
            throw CompileError{o.source + ": error: " + what + " '" + name +
                               "' is not declared in the varying definitions"};
        }
        return it->second;
    };

    const int version = glslVersion(o, stage);
    std::vector<std::string> prologue;
    prologue.push_back("#version " + std::to_string(version));
    if (stage == kit::ShaderStage::Vertex && version >= kVertexLayerVersion && writesLayerOrViewport(body)) {
        prologue.push_back("#extension GL_ARB_shader_viewport_layer_array : require");
    }
    prologue.push_back(stage == kit::ShaderStage::Vertex     ? "#define SHADER_STAGE_VERTEX 1"
                       : stage == kit::ShaderStage::Fragment ? "#define SHADER_STAGE_FRAGMENT 1"
                                                             : "#define SHADER_STAGE_COMPUTE 1");
    prologue.push_back(stage == kit::ShaderStage::Vertex     ? "#define BGFX_SHADER_TYPE_VERTEX 1"
                       : stage == kit::ShaderStage::Fragment ? "#define BGFX_SHADER_TYPE_FRAGMENT 1"
                                                             : "#define BGFX_SHADER_TYPE_COMPUTE 1");
    if (!definesMacro(body, o.defines, "M_PI")) prologue.push_back(std::string("#define M_PI ") + kPi);
    for (const std::string& define : o.defines) {
        if (define.empty()) continue;
        const size_t eq = define.find('=');
        if (eq == std::string::npos) {
            prologue.push_back("#define " + define + " 1");
        } else {
            prologue.push_back("#define " + define.substr(0, eq) + " " + define.substr(eq + 1));
        }
    }
    if (stage == kit::ShaderStage::Vertex) {
        for (const std::string& name : inputs) {
            const Varying& v = lookup(name, "input");
            prologue.push_back("in " + v.type + " " + v.name + ";");
        }
        for (const std::string& name : outputs) {
            const Varying& v = lookup(name, "output");
            prologue.push_back(v.qualifiers + "out " + v.type + " " + v.name + ";");
        }
    } else if (stage == kit::ShaderStage::Fragment) {
        for (const std::string& name : inputs) {
            const Varying& v = lookup(name, "input");
            prologue.push_back(v.qualifiers + "in " + v.type + " " + v.name + ";");
        }
        bool fragData = false;
        for (const Line& l : body) fragData = fragData || l.text.find("gl_FragData") != std::string::npos;
        if (fragData) {
            prologue.push_back("out vec4 bgfx_FragData[4];");
            prologue.push_back("#define gl_FragData bgfx_FragData");
        } else {
            prologue.push_back("out vec4 bgfx_FragColor;");
            prologue.push_back("#define gl_FragColor bgfx_FragColor");
        }
    }

    std::vector<Line> all;
    for (const std::string& p : prologue) all.push_back({p, "<generated>", int(all.size() + 1)});
    all.insert(all.end(), body.begin(), body.end());
    std::string code;
    for (const Line& l : all) code += l.text + "\n";
    if (o.verbose) std::fputs(code.c_str(), stderr);

    // Check the GLSL and find the uniforms the shader really uses.
    const EShLanguage language = glslangStage(stage);
    glslang::TShader shader(language);
    const char* text = code.c_str();
    shader.setStrings(&text, 1);
    const EShMessages messages = EShMsgDefault;
    if (!shader.parse(GetDefaultResources(), version, ECoreProfile, false, false, messages)) {
        throw CompileError{mapLog(shader.getInfoLog(), all) + mapLog(shader.getInfoDebugLog(), all)};
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.buildReflection()) {
        throw CompileError{mapLog(program.getInfoLog(), all)};
    }
    kit::ShaderBinary binary;
    binary.stage = stage;
    for (int i = 0; i < program.getNumUniformVariables(); ++i) {
        const glslang::TObjectReflection& u = program.getUniform(i);
        std::string name = u.name;
        if (const size_t bracket = name.find('['); bracket != std::string::npos) name.resize(bracket);
        kit::ShaderUniform out;
        out.name = name;
        out.type = uniformType(u.glDefineType, name);
        out.num = uint16_t(std::max(1, u.size));
        binary.uniforms.push_back(out);
    }
    if (stage == kit::ShaderStage::Vertex) binary.inputs = inputs;
    binary.code = std::move(code);
    return binary;
}

std::string headerText(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string out =
        "// Generated by shaderc; do not edit.\n#pragma once\n#include <cstdint>\n\nstatic const uint8_t " + name +
        "[" + std::to_string(bytes.size()) + "] = {";
    char hex[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out += "\n    ";
        std::snprintf(hex, sizeof(hex), "0x%02x,", bytes[i]);
        out += hex;
    }
    out += "\n};\n";
    return out;
}

bool writeOutput(const std::string& path, const std::string& data) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out && out.write(data.data(), std::streamsize(data.size())) && out.flush()) return true;
    }
    std::error_code error;
    fs::remove(path, error);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parseArguments(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "shaderc: %s\n%s", e.message.c_str(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        // Whatever else a command line trips over is still a bad command line.
        std::fprintf(stderr, "shaderc: bad command line (%s)\n%s", e.what(), kUsage);
        return 2;
    }
    glslang::InitializeProcess();
    int result = 0;
    try {
        const kit::ShaderBinary binary = compile(options);
        const std::vector<uint8_t> bytes = kit::writeShaderBinary(binary);
        std::string data;
        if (options.bin2c) {
            std::string name = options.bin2cName;
            if (name.empty()) name = fs::path(options.source).stem().string();
            data = headerText(bytes, name);
        } else {
            data.assign(bytes.begin(), bytes.end());
        }
        if (!writeOutput(options.output, data)) {
            std::fprintf(stderr, "%s: error: cannot write the output file\n", options.output.c_str());
            result = 1;
        }
    } catch (const CompileError& e) {
        std::fprintf(stderr, "%s", e.message.c_str());
        if (e.message.empty() || e.message.back() != '\n') std::fputc('\n', stderr);
        std::fprintf(stderr, "shaderc: failed to compile %s\n", options.source.c_str());
        result = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shaderc: %s\n", e.what());
        result = 1;
    }
    glslang::FinalizeProcess();
    return result;
}
