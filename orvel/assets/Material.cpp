/*
 * Turns a material XML document into one of two material types, chosen by the text of its type
 * element. The file entry point only loads the bytes and passes them on to the parser. There the
 * type decides which object is made and which elements are read for it, and the fields shared by
 * both types are filled afterwards through the base class. Small helpers do the reading, so an
 * absent element leaves the field's default standing.
 */
#include "orvel/assets/Material.h"

#include <tinyxml2.h>
#include <cstring>

#include "orvel/core/FileIO.h"

namespace orvel {

namespace {

using tinyxml2::XMLElement;

// Material files are small; anything larger than this is not one.
constexpr uint64_t kMaxMaterialFileSize = 16u << 20;

// Element readers: an element that exists but does not scan gives 0 (false, empty), not the default.
void readUnsigned(const XMLElement* parent, const char* name, uint32_t& out) {
    if (const XMLElement* e = parent->FirstChildElement(name)) {
        // The query leaves its output untouched when the text does not scan, so the value is
        // cleared first; otherwise the default would survive.
        out = 0;
        e->QueryUnsignedText(&out);
    }
}

void readInt(const XMLElement* parent, const char* name, int32_t& out) {
    if (const XMLElement* e = parent->FirstChildElement(name)) {
        out = 0;
        e->QueryIntText(&out);
    }
}

void readFloat(const XMLElement* parent, const char* name, float& out) {
    if (const XMLElement* e = parent->FirstChildElement(name)) {
        out = 0.0f;
        e->QueryFloatText(&out);
    }
}

void readBool(const XMLElement* parent, const char* name, bool& out) {
    if (const XMLElement* e = parent->FirstChildElement(name)) {
        out = false;
        e->QueryBoolText(&out);
    }
}

void readString(const XMLElement* parent, const char* name, std::string& out) {
    if (const XMLElement* e = parent->FirstChildElement(name)) {
        const char* text = e->GetText();
        // An element without text gives a null pointer, which a std::string must not be assigned
        // from. The text is copied, so the material does not depend on the XML document that owns
        // it.
        out = text != nullptr ? text : "";
    }
}

// A missing or unreadable attribute gives 0, whatever the field held before.
float colorChannel(const XMLElement* color, const char* name) {
    float value = 0.0f;
    color->QueryFloatAttribute(name, &value);
    return value;
}

// N picks how many channels are read: three leave out "a", four include it. Without a color
// element the defaults stay, but an existing one replaces every channel: r="1" g="0.5" alone gives
// 1, 0.5, 0, 0 for N = 4, so alpha becomes 0 too.
template <size_t N>
void readColor(const XMLElement* parent, std::array<float, N>& out) {
    const XMLElement* color = parent->FirstChildElement("color");
    if (color == nullptr) {
        return;
    }
    static constexpr const char* kChannels[] = {"r", "g", "b", "a"};
    for (size_t i = 0; i < N; ++i) {
        out[i] = colorChannel(color, kChannels[i]);
    }
}

// Looks for a texture element directly under `parent`. When there is none, `out` stays as it was,
// with an empty name and a scale of 1 in a new material.
void readTexture(const XMLElement* parent, MaterialTexture& out) {
    const XMLElement* texture = parent->FirstChildElement("texture");
    if (texture == nullptr) {
        return;
    }
    readString(texture, "name", out.name);
    readUnsigned(texture, "sampler_mode", out.samplerMode);
    readInt(texture, "coord", out.coord);
    readFloat(texture, "scale", out.scale);
}

}  // namespace

std::shared_ptr<Material> readMaterial(const char* xml, size_t size, LoadStatus* status) {
    // Says why, for a caller that asks, and gives nothing.
    auto fail = [status](LoadFailure failure) {
        if (status != nullptr) *status = failure;
        return nullptr;
    };
    // Cleared up front, so that a status object used for an earlier load does not keep its old
    // failure when this one succeeds.
    if (status != nullptr) *status = LoadStatus();
    // Whitespace is kept, so the strings read below are taken exactly as written: a type with a
    // space or line break around it matches neither name and ends as Unsupported.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (xml == nullptr || document.Parse(xml, size) != tinyxml2::XML_SUCCESS) {
        return fail(LoadFailure::Malformed);
    }
    const XMLElement* root = document.FirstChildElement("material");
    if (root == nullptr) {
        return fail(LoadFailure::WrongFormat);
    }
    uint32_t version = 0;
    readUnsigned(root, "version", version);

    std::string type;
    // Looked up separately because readString cannot tell a missing element from an empty one.
    // Missing is Malformed here, while empty falls through to Unsupported below.
    const XMLElement* typeElement = root->FirstChildElement("type");
    if (typeElement == nullptr) {
        return fail(LoadFailure::Malformed);
    }
    readString(root, "type", type);

    std::shared_ptr<Material> material;
    if (type == "SpecularGlossiness") {
        auto sg = std::make_shared<MaterialPbrSpecularGlossiness>();
        // Each block is optional; without it the factors stay at 1 and the texture name stays
        // empty.
        if (const XMLElement* diffuse = root->FirstChildElement("diffuse")) {
            readColor(diffuse, sg->diffuseFactor);
            readTexture(diffuse, sg->diffuseTexture);
        }
        if (const XMLElement* specular = root->FirstChildElement("specular_glossiness")) {
            readColor(specular, sg->specularGlossinessFactor);
            readTexture(specular, sg->specularGlossinessTexture);
        }
        // From here on the object is held through its base class, and its `kind`, set by the
        // constructor, tells the two types apart.
        material = sg;
    } else if (type == "MetallicRoughness") {
        auto mr = std::make_shared<MaterialPbrMetallicRoughness>();
        if (const XMLElement* base = root->FirstChildElement("base_color")) {
            readColor(base, mr->baseColorFactor);
            readTexture(base, mr->baseColorTexture);
        }
        // The format spells this element without the h.
        if (const XMLElement* mrElement = root->FirstChildElement("metallic_rougness")) {
            readTexture(mrElement, mr->metallicRoughnessTexture);
            readFloat(mrElement, "metallic_factor", mr->metallicFactor);
            readFloat(mrElement, "roughness_factor", mr->roughnessFactor);
        }
        material = mr;
    } else {
        return fail(LoadFailure::Unsupported);
    }

    if (const XMLElement* normal = root->FirstChildElement("normal")) {
        readTexture(normal, material->normalTexture);
    }
    if (const XMLElement* occlusion = root->FirstChildElement("occlusion")) {
        readTexture(occlusion, material->occlusionTexture);
    }
    if (const XMLElement* emissive = root->FirstChildElement("emissive")) {
        readTexture(emissive, material->emissiveTexture);
        readColor(emissive, material->emissiveFactor);
    }
    material->alphaMode = 0;
    readUnsigned(root, "alpha_mode", material->alphaMode);
    // Absent, the cutoff stays at 0.5; present but not a number, it becomes 0.
    readFloat(root, "alpha_cutoff", material->alphaCutoff);
    readBool(root, "double_sided", material->doubleSided);
    readBool(root, "unlit", material->unlit);
    return material;
}

std::shared_ptr<Material> readMaterialFile(const std::filesystem::path& path, LoadStatus* status) {
    std::optional<std::vector<uint8_t>> text;
    // An empty path is never opened; it leaves `text` unset and takes the same failure route as a
    // file that could not be read.
    if (!path.empty()) text = readFile(path, kMaxMaterialFileSize);
    if (!text) {
        if (status != nullptr) *status = fileReadFailure(path, kMaxMaterialFileSize);
        return nullptr;
    }
    // The length is passed along because the bytes have no terminating zero. An empty file gets
    // this far and fails in the parser as Malformed.
    return readMaterial(reinterpret_cast<const char*>(text->data()), text->size(), status);
}

}  // namespace orvel
