/*
 * Draws two things over the game in window pixels: the mouse cursor's image and the rectangle of a
 * selection drag. Each class creates a fixed quad and its uniforms once and destroys them in its
 * destructor; a draw only passes the place and size as uniforms, so the vertices never change.
 * Programs and textures come from their managers and are looked up at each draw, which does
 * nothing while one is not there.
 */
#include "halvo/view/ScreenOverlay.h"
#include "halvo/view/GameShaders.h"

namespace halvo {

namespace {

struct CursorVertex {
    float x, y, u, v;
};

// A square two units wide whose corner (0, 0) carries the texture's top-left texel; it extends to +x
// and −y, drawn as a triangle strip.
constexpr CursorVertex kCursorQuad[4] = {{2, 0, 1, 0}, {2, -2, 1, 1}, {0, 0, 0, 0}, {0, -2, 0, 1}};

struct RectangleVertex {
    float x, y;
};

// The corners of a square from -1 to 1, ordered as a triangle strip: the second and third vertices
// are the edge both triangles share.
constexpr RectangleVertex kRectangleQuad[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Must follow CursorVertex member by member: two floats of position, then two of texture
// coordinates. A change to one needs the same change in the other.
const kit::VertexLayout& cursorLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        l.begin()
            .add(kit::Attrib::Position, 2, kit::AttribType::Float)
            .add(kit::Attrib::TexCoord0, 2, kit::AttribType::Float)
            .end();
        return l;
    }();
    return layout;
}

const kit::VertexLayout& rectangleLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        l.begin().add(kit::Attrib::Position, 2, kit::AttribType::Float).end();
        return l;
    }();
    return layout;
}

}  // namespace

MouseCursor::MouseCursor(ShaderProgramManager& programs, TextureManager& textures, const std::string& textureName,
                         PixelPosition hotSpot)
    : program_(programs.get(kMouseCursorProgram.vertex, kMouseCursorProgram.fragment)),
      texture_(textures.get(textureName, halvo::kTextureFormatAuto, 0)),
      vertexBuffer_(kit::createVertexBuffer(kit::makeRef(kCursorQuad, sizeof(kCursorQuad)), cursorLayout())),
      params_(kit::createUniform("u_cursorParams", kit::UniformType::Vec4)),
      sampler_(kit::createUniform("s_cursor", kit::UniformType::Sampler)),
      hotSpot_(hotSpot) {}

// Only what the constructor created through kit goes here; the program and the texture belong to
// their managers' entries.
MouseCursor::~MouseCursor() {
    kit::destroy(sampler_);
    kit::destroy(params_);
    kit::destroy(vertexBuffer_);
}

void MouseCursor::draw(PixelPosition position, kit::ViewId view) {
    const std::shared_ptr<orvel::Program> program = program_->value();
    const std::shared_ptr<orvel::Texture> texture = texture_->value();
    // Tested before the first kit call, so a skipped draw leaves no uniform, texture or buffer
    // set.
    if (!program || !texture) return;
    // Taking off the hot spot puts the image's top-left corner where the hot spot meets the
    // pointer: at (100, 50) with a hot spot of (4, 4), the corner is (96, 46).
    const float params[4] = {float(position.x - hotSpot_.x), float(position.y - hotSpot_.y), kSizePixels, 0.0f};
    kit::setUniform(params_, params);
    kit::setTexture(0, sampler_, texture->handle(), kSamplerFlags);
    kit::setVertexBuffer(0, vertexBuffer_);
    kit::setState(kOverlayState);
    kit::submit(view, program->handle(), 0);
}

SelectionRectangle::SelectionRectangle(ShaderProgramManager& programs)
    : program_(programs.get(kSelectionRectangleProgram.vertex, kSelectionRectangleProgram.fragment)),
      vertexBuffer_(kit::createVertexBuffer(kit::makeRef(kRectangleQuad, sizeof(kRectangleQuad)), rectangleLayout())),
      params_(kit::createUniform("u_selectionParams", kit::UniformType::Vec4)),
      colorAndFillAlpha_(kit::createUniform("u_selectionColorAndFillAlpha", kit::UniformType::Vec4)) {}

SelectionRectangle::~SelectionRectangle() {
    kit::destroy(colorAndFillAlpha_);
    kit::destroy(params_);
    kit::destroy(vertexBuffer_);
}

void SelectionRectangle::draw(PixelPosition start, PixelPosition current, kit::ViewId view) {
    const std::shared_ptr<orvel::Program> program = program_->value();
    if (!program) return;
    // The start corner, the signed width and the height counted upwards.
    const float params[4] = {float(start.x), float(start.y), float(current.x - start.x), float(start.y - current.y)};
    // Three parts colour, then the fill's alpha, in the order the uniform's name gives.
    static constexpr float kGreenHalfFill[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    kit::setUniform(params_, params);
    kit::setUniform(colorAndFillAlpha_, kGreenHalfFill);
    kit::setVertexBuffer(0, vertexBuffer_);
    kit::setState(kOverlayState);
    kit::submit(view, program->handle(), 0);
}

}  // namespace halvo
