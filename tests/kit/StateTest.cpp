/*
 * Pins down the bit layout of the 64-bit state word by running `decodeState` on literal words and
 * comparing the decoded fields. A parameterised table covers whole words, and plain tests then tie
 * the named constants to some of the same literals, exercise fields the table never sets, and
 * check that unknown codes raise `invalid`. The cases share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "kit/State.h"

namespace {

using namespace kit;

// One row: a state word and the fields it must decode to. Rows are filled by position, so swapping
// two neighbouring flags still compiles and merely changes the expectation.
struct StateCase {
    uint64_t word;
    bool r, g, b, a, z;
    DepthTest depth;
    bool blend;
    BlendFactor src, dst;
    CullMode cull;
    Primitive primitive;
    bool msaa, lineAa;
};

class StateDecoding : public testing::TestWithParam<StateCase> {};

TEST_P(StateDecoding, DecodesEveryField) {
    const StateCase& c = GetParam();
    const DecodedState s = decodeState(c.word);
    EXPECT_FALSE(s.invalid);
    EXPECT_EQ(s.writeR, c.r);
    EXPECT_EQ(s.writeG, c.g);
    EXPECT_EQ(s.writeB, c.b);
    EXPECT_EQ(s.writeA, c.a);
    EXPECT_EQ(s.writeZ, c.z);
    EXPECT_EQ(s.depthTest, c.depth);
    EXPECT_EQ(s.blend, c.blend);
    // The row's single factor pair is expected for colour and alpha alike, and the equation must
    // be Add. A word with separate alpha factors or another equation therefore can't be a row
    // here.
    EXPECT_EQ(s.srcRgb, c.src);
    EXPECT_EQ(s.dstRgb, c.dst);
    EXPECT_EQ(s.srcAlpha, c.src);
    EXPECT_EQ(s.dstAlpha, c.dst);
    EXPECT_EQ(s.equationRgb, BlendEquation::Add);
    EXPECT_EQ(s.cull, c.cull);
    EXPECT_EQ(s.primitive, c.primitive);
    EXPECT_EQ(s.msaa, c.msaa);
    EXPECT_EQ(s.lineAa, c.lineAa);
}

// Both factors read None in the rows where blending is off.
constexpr BlendFactor kNone = BlendFactor::None;
constexpr BlendFactor kSa = BlendFactor::SrcAlpha;
constexpr BlendFactor kIsa = BlendFactor::InvSrcAlpha;

// The debug line word shows the layout: the low digit 7 writes red, green and blue, the 1 above it
// is depth test Less, and 0x6565 from bit 12 up holds source factor 5 and destination factor 6,
// once for colour and once for alpha.
INSTANTIATE_TEST_SUITE_P(Words, StateDecoding,
                         testing::Values(
                             // The default state.
                             StateCase{0x010000500000001F, true, true, true, true, true, DepthTest::Less, false, kNone,
                                       kNone, CullMode::Clockwise, Primitive::Triangles, true, false},
                             // The mesh default: cull counter-clockwise.
                             StateCase{0x010000600000001F, true, true, true, true, true, DepthTest::Less, false, kNone,
                                       kNone, CullMode::CounterClockwise, Primitive::Triangles, true, false},
                             // Debug lines.
                             StateCase{0x0202001006565017, true, true, true, false, false, DepthTest::Less, true, kSa,
                                       kIsa, CullMode::Clockwise, Primitive::Lines, false, true},
                             // Screen overlays.
                             StateCase{0x000100000656500F, true, true, true, true, false, DepthTest::None, true, kSa,
                                       kIsa, CullMode::None, Primitive::TriangleStrip, false, false},
                             StateCase{0x6565007, true, true, true, false, false, DepthTest::None, true, kSa, kIsa,
                                       CullMode::None, Primitive::Triangles, false, false},
                             StateCase{0x0004000000000080, false, false, false, false, false, DepthTest::Always, false,
                                       kNone, kNone, CullMode::None, Primitive::Points, false, false},
                             StateCase{0x0003000000000070, false, false, false, false, false, DepthTest::Never, false,
                                       kNone, kNone, CullMode::None, Primitive::LineStrip, false, false}));

TEST(StateDecodingFields, ConstantsComposeTheQuotedWords) {
    // Compares two symbolic values, so only the table's first row ties the default to a number.
    EXPECT_EQ(kStateWriteRgb | kStateWriteA | kStateWriteZ | kStateDepthTestLess | kStateCullCw | kStateMsaa,
              kStateDefault);
    EXPECT_EQ(kStateWriteRgb | kStateDepthTestLess | kStateBlendAlpha | kStateCullCw | kStatePtLines | kStateLineAa,
              0x0202001006565017ull);
    EXPECT_EQ(kStateWriteRgb | kStateWriteA | kStateBlendAlpha | kStatePtTriStrip, 0x000100000656500Full);
}

TEST(StateDecodingFields, EquationsAlphaRefPointSizeAndFrontFace) {
    // The equation field packs two three-bit codes, colour in the low bits and alpha above: 4 | 2
    // << 3 gives 20, which must split back into Max and RevSub.
    const uint64_t word = (uint64_t(4) | uint64_t(2) << 3) << kStateBlendEquationShift |
                          stateBlendFunc(BlendFactor::One, BlendFactor::One) | uint64_t(0x80) << kStateAlphaRefShift |
                          uint64_t(5) << kStatePointSizeShift | kStateFrontCcw;
    const DecodedState s = decodeState(word);
    EXPECT_FALSE(s.invalid);
    EXPECT_EQ(s.equationRgb, BlendEquation::Max);
    EXPECT_EQ(s.equationAlpha, BlendEquation::RevSub);
    EXPECT_EQ(s.alphaRef, 0x80);
    EXPECT_EQ(s.pointSize, 5);
    EXPECT_TRUE(s.frontCcw);
    EXPECT_EQ(s.srcRgb, BlendFactor::One);
}

TEST(StateDecodingFields, OutOfRangeCodesAreFlagged) {
    EXPECT_TRUE(decodeState(0x90).invalid);                   // depth test 9
    EXPECT_TRUE(decodeState(0x0007000000000000ull).invalid);  // primitive 7
    EXPECT_TRUE(decodeState(0x0000003000000000ull).invalid);  // both cull bits
    EXPECT_TRUE(decodeState(0x0000F000).invalid);             // blend factor 15 with zeros
    // A flagged word still decodes to something usable: with both cull bits set, culling falls
    // back to None.
    EXPECT_EQ(decodeState(0x0000003000000000ull).cull, CullMode::None);
}

}  // namespace
