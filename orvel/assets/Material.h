#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "orvel/core/LoadStatus.h"

namespace orvel {

struct MaterialTexture {
    std::string name;
    uint32_t samplerMode = 0;
    int32_t coord = 0;
    float scale = 1.0f;
};

// Three characters in the low bytes, the first in the lowest.
constexpr uint32_t materialKind(char a, char b, char c) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16);
}
constexpr uint32_t kMaterialMetallicRoughness = materialKind('M', 'M', 'R');
constexpr uint32_t kMaterialSpecularGlossiness = materialKind('M', 'S', 'G');

// A physically based surface description. Materials own no GPU objects; texture names are not resolved.
struct Material {
    explicit Material(uint32_t k) : kind(k) {}
    virtual ~Material() = default;

    uint32_t kind;
    MaterialTexture normalTexture;
    MaterialTexture occlusionTexture;
    MaterialTexture emissiveTexture;
    std::array<float, 3> emissiveFactor{0.0f, 0.0f, 0.0f};
    uint32_t alphaMode = 0;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
    bool unlit = false;
};

struct MaterialPbrMetallicRoughness : Material {
    MaterialPbrMetallicRoughness() : Material(kMaterialMetallicRoughness) {}

    MaterialTexture baseColorTexture;
    MaterialTexture metallicRoughnessTexture;
    std::array<float, 4> baseColorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    float metallicFactor = 1.0f;
    float roughnessFactor = 1.0f;
};

struct MaterialPbrSpecularGlossiness : Material {
    MaterialPbrSpecularGlossiness() : Material(kMaterialSpecularGlossiness) {}

    MaterialTexture diffuseTexture;
    MaterialTexture specularGlossinessTexture;
    std::array<float, 4> diffuseFactor{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> specularGlossinessFactor{1.0f, 1.0f, 1.0f, 1.0f};
};

// Reads a material XML file; empty on any error or an unknown kind, and `status` (when given) then says
// why: not XML (Malformed), no "material" element (WrongFormat), no type (Malformed), a type other than
// the two kinds (Unsupported).
std::shared_ptr<Material> readMaterialFile(const std::filesystem::path& path, LoadStatus* status = nullptr);
std::shared_ptr<Material> readMaterial(const char* xml, size_t size, LoadStatus* status = nullptr);

}  // namespace orvel
