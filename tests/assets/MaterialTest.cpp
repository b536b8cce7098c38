// Reading material documents: defaults, every element, the rules for bad values and documents that
// yield no material.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "orvel/assets/Material.h"

using namespace orvel;

namespace {

// Wraps `body` in a root element with the metallic-roughness type, so a test states just the
// elements it is about. Returns null, with a failure already recorded, when nothing was read;
// callers assert on the result before using it.
std::shared_ptr<MaterialPbrMetallicRoughness> metallic(const std::string& body) {
    const std::string xml = "<material><type>MetallicRoughness</type>" + body + "</material>";
    auto m = readMaterial(xml.data(), xml.size());
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void; the null case is therefore handled by hand.
    EXPECT_NE(m, nullptr) << body;
    if (!m) return nullptr;
    EXPECT_EQ(m->kind, kMaterialMetallicRoughness);
    // The cast does no check at run time; the kind compared above is what tells which type the
    // object has.
    return std::static_pointer_cast<MaterialPbrMetallicRoughness>(m);
}

}  // namespace

TEST(MaterialReader, DefaultsOfAnEmptyMetallicRoughnessMaterial) {
    auto m = metallic("");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->baseColorFactor, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(m->metallicFactor, 1.0f);
    EXPECT_EQ(m->roughnessFactor, 1.0f);
    EXPECT_EQ(m->emissiveFactor, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(m->alphaMode, 0u);
    EXPECT_EQ(m->alphaCutoff, 0.5f);
    EXPECT_FALSE(m->doubleSided);
    EXPECT_FALSE(m->unlit);
    EXPECT_TRUE(m->baseColorTexture.name.empty());
    EXPECT_EQ(m->baseColorTexture.scale, 1.0f);
    // The kind is the letters M, M, R packed with the first in the lowest byte: 0x4D, 0x4D and
    // 0x52 give 0x524D4D.
    EXPECT_EQ(kMaterialMetallicRoughness, uint32_t('M') | uint32_t('M') << 8 | uint32_t('R') << 16);
}

TEST(MaterialReader, ReadsEveryElement) {
    // The element name metallic_rougness is the spelling the reader accepts, so it has to stay as
    // it is here. The emissive alpha of 9 has no place in a three-component factor and must be
    // dropped without upsetting the other values.
    auto m = metallic(R"(
        <version>1</version>
        <base_color><color r="0.5" g="0.25" b="0.125" a="0.75"/>
            <texture><name>soldier/diffuse</name><sampler_mode>3</sampler_mode><coord>1</coord><scale>2.5</scale></texture>
        </base_color>
        <metallic_rougness><metallic_factor>0.2</metallic_factor><roughness_factor>0.8</roughness_factor>
            <texture><name>soldier/mr</name></texture></metallic_rougness>
        <normal><texture><name>soldier/normal</name></texture></normal>
        <occlusion><texture><name>ao</name></texture></occlusion>
        <emissive><color r="1" g="0.5" b="0.25" a="9"/><texture><name>glow</name></texture></emissive>
        <alpha_mode>2</alpha_mode><alpha_cutoff>0.3</alpha_cutoff>
        <double_sided>True</double_sided><unlit>1</unlit>)");
    ASSERT_NE(m, nullptr);
    // Fractions such as 0.5 and 0.125 are exact in binary and are compared exactly; 0.2, 0.8 and
    // 0.3 are not, so those checks allow for rounding.
    EXPECT_EQ(m->baseColorFactor, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.75f}));
    EXPECT_EQ(m->baseColorTexture.name, "soldier/diffuse");
    EXPECT_EQ(m->baseColorTexture.samplerMode, 3u);
    EXPECT_EQ(m->baseColorTexture.coord, 1);
    EXPECT_EQ(m->baseColorTexture.scale, 2.5f);
    EXPECT_FLOAT_EQ(m->metallicFactor, 0.2f);
    EXPECT_FLOAT_EQ(m->roughnessFactor, 0.8f);
    EXPECT_EQ(m->metallicRoughnessTexture.name, "soldier/mr");
    EXPECT_EQ(m->normalTexture.name, "soldier/normal");
    EXPECT_EQ(m->occlusionTexture.name, "ao");
    EXPECT_EQ(m->emissiveTexture.name, "glow");
    EXPECT_EQ(m->emissiveFactor, (std::array<float, 3>{1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(m->alphaMode, 2u);
    EXPECT_FLOAT_EQ(m->alphaCutoff, 0.3f);
    EXPECT_TRUE(m->doubleSided);
    EXPECT_TRUE(m->unlit);
}

TEST(MaterialReader, ReadingRulesForBadValues) {
    struct Case {
        // Run on the material read from `body`; each check looks at the one value its case is
        // about.
        const char* body;
        std::function<void(const MaterialPbrMetallicRoughness&)> check;
    };
    // A value that is present but bad does not fall back to the default. A color with just r gives
    // 0 for g, b and a instead of 1, and text that is no number gives 0 where the defaults are 1
    // for the scale and 0.5 for the cutoff. Names keep their spaces, and the boolean accepts TRUE
    // but not yes.
    const Case cases[] = {
        {R"(<base_color><color r="0.5"/></base_color>)",
         [](const auto& m) {
             EXPECT_EQ(m.baseColorFactor, (std::array<float, 4>{0.5f, 0, 0, 0}));
         }},
        {R"(<base_color><texture><scale>big</scale></texture></base_color>)",
         [](const auto& m) { EXPECT_EQ(m.baseColorTexture.scale, 0.0f); }},
        {R"(<base_color><texture><name> spaced </name></texture></base_color>)",
         [](const auto& m) { EXPECT_EQ(m.baseColorTexture.name, " spaced "); }},
        {R"(<metallic_roughness><metallic_factor>0.1</metallic_factor></metallic_roughness>)",
         [](const auto& m) { EXPECT_EQ(m.metallicFactor, 1.0f) << "the spelling with h is not read"; }},
        {R"(<alpha_cutoff>x</alpha_cutoff>)", [](const auto& m) { EXPECT_EQ(m.alphaCutoff, 0.0f); }},
        {R"(<double_sided>yes</double_sided>)", [](const auto& m) { EXPECT_FALSE(m.doubleSided); }},
        {R"(<double_sided>TRUE</double_sided>)", [](const auto& m) { EXPECT_TRUE(m.doubleSided); }},
        {R"(<unlit>0</unlit>)", [](const auto& m) { EXPECT_FALSE(m.unlit); }},
        {R"(<normal><texture><name>a</name></texture></normal><normal><texture><name>b</name></texture></normal>)",
         [](const auto& m) { EXPECT_EQ(m.normalTexture.name, "a") << "only the first element counts"; }},
    };
    for (const Case& c : cases) {
        auto m = metallic(c.body);
        // The document as a whole must still be read: a bad value spoils neither the material nor
        // the rest of the loop.
        ASSERT_NE(m, nullptr) << c.body;
        c.check(*m);
    }
}

TEST(MaterialReader, DocumentsThatYieldNoMaterial) {
    // The reasons separate a document that is not well formed or lacks its type (Malformed),
    // another root element (WrongFormat) and a type that is not known (Unsupported). The type is
    // matched exactly: lower case or a leading space makes it unknown.
    const std::pair<const char*, LoadFailure> cases[] = {
        {"", LoadFailure::Malformed},
        {"<material>", LoadFailure::Malformed},
        {"<notmaterial><type>MetallicRoughness</type></notmaterial>", LoadFailure::WrongFormat},
        {"<material><version>1</version></material>", LoadFailure::Malformed},
        {"<material><type>metallicroughness</type></material>", LoadFailure::Unsupported},
        {"<material><type> MetallicRoughness</type></material>", LoadFailure::Unsupported},
        {"\x01\x02garbage", LoadFailure::Malformed},
    };
    for (const auto& [xml, reason] : cases) {
        // A fresh status for each case, so a reason left by the previous one cannot pass for this
        // one's.
        LoadStatus status;
        // None of the strings holds a zero byte, so strlen gives the full length; the empty string
        // is passed as zero bytes.
        EXPECT_EQ(readMaterial(xml, std::strlen(xml), &status), nullptr) << xml;
        EXPECT_EQ(status.failure(), reason) << xml << ": " << status.reason();
    }
    const std::string sg = R"(<material><type>SpecularGlossiness</type>
        <diffuse><color r="0.1" g="0.2" b="0.3" a="0.4"/></diffuse>
        <specular_glossiness><color r="1" g="1" b="1" a="0.5"/></specular_glossiness></material>)";
    auto m = readMaterial(sg.data(), sg.size());
    ASSERT_NE(m, nullptr);
    // Fatal, since the static_cast below would be undefined on an object of another kind.
    ASSERT_EQ(m->kind, kMaterialSpecularGlossiness);
    const auto& spec = static_cast<const MaterialPbrSpecularGlossiness&>(*m);
    EXPECT_EQ(spec.diffuseFactor, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(spec.specularGlossinessFactor[3], 0.5f);
}
