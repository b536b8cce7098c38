/*
 * Packs a draw's render settings into one 64-bit word and unpacks them again. The setting
 * constants already sit at their bit positions, so a caller combines them with a bitwise or, and
 * stateBlendFunc builds the blend part. decodeState masks and shifts each field out of the word
 * and casts the depth, blend and primitive codes straight to their enums, so the enumerator values
 * must stay equal to the codes. All of it is constexpr, so words can be built and decoded at
 * compile time.
 */
#pragma once

// The 64-bit render-state word and its decoding.

#include <cstdint>

namespace kit {

constexpr uint64_t kStateWriteR = 0x1;
constexpr uint64_t kStateWriteG = 0x2;
constexpr uint64_t kStateWriteB = 0x4;
constexpr uint64_t kStateWriteA = 0x8;
constexpr uint64_t kStateWriteRgb = 0x7;
constexpr uint64_t kStateWriteZ = 0x0000004000000000ull;

// Bits 4-7 hold a DepthTest value: kStateDepthTestEqual, 0x30, shifted down by 4 is 3, the
// position of Equal in the enum.
constexpr uint64_t kStateDepthTestShift = 4;
constexpr uint64_t kStateDepthTestMask = 0xF0;
constexpr uint64_t kStateDepthTestLess = 0x10;
constexpr uint64_t kStateDepthTestLequal = 0x20;
constexpr uint64_t kStateDepthTestEqual = 0x30;
constexpr uint64_t kStateDepthTestGequal = 0x40;
constexpr uint64_t kStateDepthTestGreater = 0x50;
constexpr uint64_t kStateDepthTestNotEqual = 0x60;
constexpr uint64_t kStateDepthTestNever = 0x70;
constexpr uint64_t kStateDepthTestAlways = 0x80;

constexpr uint64_t kStateBlendShift = 12;
// Four 4-bit factors in bits 12-27, from the lowest: source colour, destination colour, source
// alpha, destination alpha.
constexpr uint64_t kStateBlendMask = 0x0FFFF000;
constexpr uint64_t kStateBlendEquationShift = 28;
// Bits 28-33: three for the colour equation, then three for the alpha equation.
constexpr uint64_t kStateBlendEquationMask = 0x00000003F0000000ull;

constexpr uint64_t kStateCullCw = 0x0000001000000000ull;
constexpr uint64_t kStateCullCcw = 0x0000002000000000ull;
constexpr uint64_t kStateCullMask = 0x0000003000000000ull;
constexpr uint64_t kStateFrontCcw = 0x0000008000000000ull;

constexpr uint64_t kStateAlphaRefShift = 40;
constexpr uint64_t kStateAlphaRefMask = 0x0000FF0000000000ull;

constexpr uint64_t kStatePtShift = 48;
// Triangles has no constant because it is code 0, what a word without these bits means.
constexpr uint64_t kStatePtMask = 0x0007000000000000ull;
constexpr uint64_t kStatePtTriStrip = 0x0001000000000000ull;
constexpr uint64_t kStatePtLines = 0x0002000000000000ull;
constexpr uint64_t kStatePtLineStrip = 0x0003000000000000ull;
constexpr uint64_t kStatePtPoints = 0x0004000000000000ull;

constexpr uint64_t kStatePointSizeShift = 52;
constexpr uint64_t kStatePointSizeMask = 0x00F0000000000000ull;

constexpr uint64_t kStateMsaa = 0x0100000000000000ull;
constexpr uint64_t kStateLineAa = 0x0200000000000000ull;

// Write RGB, alpha and depth, depth test less, cull clockwise, multisampling.
constexpr uint64_t kStateDefault = 0x010000500000001Full;

// Blend factor codes.
enum class BlendFactor : uint8_t {
    None = 0,
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DstAlpha = 7,
    InvDstAlpha = 8,
    DstColor = 9,
    InvDstColor = 10,
    SrcAlphaSat = 11,
    Factor = 12,
    InvFactor = 13,
};

enum class BlendEquation : uint8_t { Add = 0, Sub = 1, RevSub = 2, Min = 3, Max = 4 };

enum class DepthTest : uint8_t { None, Less, Lequal, Equal, Gequal, Greater, NotEqual, Never, Always };

enum class CullMode : uint8_t { None, Clockwise, CounterClockwise };

enum class Primitive : uint8_t { Triangles, TriangleStrip, Lines, LineStrip, Points };

// Blend function for source and destination colour and alpha, as a state word.
constexpr uint64_t stateBlendFunc(BlendFactor srcRgb, BlendFactor dstRgb, BlendFactor srcA, BlendFactor dstA) {
    // Each factor is widened to 64 bits before it is shifted. SrcAlpha (5) and InvSrcAlpha (6) for
    // both colour and alpha give 0x6565, which shifted by 12 is 0x6565000.
    return (uint64_t(srcRgb) | uint64_t(dstRgb) << 4 | uint64_t(srcA) << 8 | uint64_t(dstA) << 12) << kStateBlendShift;
}
constexpr uint64_t stateBlendFunc(BlendFactor src, BlendFactor dst) { return stateBlendFunc(src, dst, src, dst); }
constexpr uint64_t kStateBlendAlpha = stateBlendFunc(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);

struct DecodedState {
    bool writeR = false, writeG = false, writeB = false, writeA = false, writeZ = false;
    DepthTest depthTest = DepthTest::None;
    bool blend = false;
    BlendFactor srcRgb = BlendFactor::None, dstRgb = BlendFactor::None;
    BlendFactor srcAlpha = BlendFactor::None, dstAlpha = BlendFactor::None;
    BlendEquation equationRgb = BlendEquation::Add, equationAlpha = BlendEquation::Add;
    CullMode cull = CullMode::None;
    bool frontCcw = false;
    uint8_t alphaRef = 0;
    Primitive primitive = Primitive::Triangles;
    uint8_t pointSize = 0;
    bool msaa = false;
    bool lineAa = false;
    // Set when a field holds a code outside the known range (the field then keeps its default).
    bool invalid = false;
};

// The fields are decoded independently: a bad code sets invalid but does not stop the others from
// being read.
constexpr DecodedState decodeState(uint64_t state) {
    DecodedState d;
    // Converting to bool turns any non-zero result into true, so this also works for bits above
    // the low 32, such as kStateWriteZ.
    d.writeR = state & kStateWriteR;
    d.writeG = state & kStateWriteG;
    d.writeB = state & kStateWriteB;
    d.writeA = state & kStateWriteA;
    d.writeZ = state & kStateWriteZ;
    const uint64_t depth = (state & kStateDepthTestMask) >> kStateDepthTestShift;
    // The field can hold 0 to 15 but only 0 to 8 are enumerators, so the test must come before the
    // cast.
    if (depth <= 8) {
        d.depthTest = DepthTest(depth);
    } else {
        d.invalid = true;
    }
    const uint64_t blend = (state & kStateBlendMask) >> kStateBlendShift;
    // All four factors zero means blending is off, which is valid.
    if (blend != 0) {
        const uint8_t f[4] = {uint8_t(blend & 0xF), uint8_t((blend >> 4) & 0xF), uint8_t((blend >> 8) & 0xF),
                              uint8_t((blend >> 12) & 0xF)};
        bool ok = true;
        for (uint8_t v : f) {
            // Once one factor is set, all four must be: a word with only the source colour factor
            // leaves three zeros, so it is marked invalid and blending stays off.
            ok = ok && v >= 1 && v <= 13;
        }
        if (ok) {
            d.blend = true;
            d.srcRgb = BlendFactor(f[0]);
            d.dstRgb = BlendFactor(f[1]);
            d.srcAlpha = BlendFactor(f[2]);
            d.dstAlpha = BlendFactor(f[3]);
        } else {
            d.invalid = true;
        }
    }
    const uint64_t equation = (state & kStateBlendEquationMask) >> kStateBlendEquationShift;
    // An equation field of 0x0A splits into 2 (RevSub) for colour and 1 (Sub) for alpha. It is
    // decoded even when blending is off.
    const uint64_t eqRgb = equation & 0x7, eqAlpha = (equation >> 3) & 0x7;
    // Both halves must be in range; one bad half leaves both at Add.
    if (eqRgb <= 4 && eqAlpha <= 4) {
        d.equationRgb = BlendEquation(eqRgb);
        d.equationAlpha = BlendEquation(eqAlpha);
    } else {
        d.invalid = true;
    }
    const uint64_t cull = state & kStateCullMask;
    if (cull == kStateCullCw) {
        d.cull = CullMode::Clockwise;
    } else if (cull == kStateCullCcw) {
        d.cull = CullMode::CounterClockwise;
    } else if (cull != 0) {
        d.invalid = true;  // both bits: cull nothing
    }
    d.frontCcw = state & kStateFrontCcw;
    d.alphaRef = uint8_t((state & kStateAlphaRefMask) >> kStateAlphaRefShift);
    const uint64_t pt = (state & kStatePtMask) >> kStatePtShift;
    if (pt <= 4) {
        d.primitive = Primitive(pt);
    } else {
        d.invalid = true;
    }
    // Four bits, so the size ranges from 0 to 15.
    d.pointSize = uint8_t((state & kStatePointSizeMask) >> kStatePointSizeShift);
    d.msaa = state & kStateMsaa;
    d.lineAa = state & kStateLineAa;
    return d;
}

}  // namespace kit
