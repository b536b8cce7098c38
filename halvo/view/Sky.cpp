#include "halvo/view/Sky.h"

#include "halvo/view/GameShaders.h"

namespace halvo {

namespace {

struct SkyVertex {
    float x, y;
};

// One triangle whose inside covers normalised device coordinates −1 … 1 on both axes.
constexpr SkyVertex kSkyTriangle[3] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};

const kit::VertexLayout& skyLayout() {
    static const kit::VertexLayout layout = [] {
        kit::VertexLayout l;
        l.begin().add(kit::Attrib::Position, 2, kit::AttribType::Float).end();
        return l;
    }();
    return layout;
}

}  // namespace

Sky::Sky(ShaderProgramManager& programs)
    : program_(programs.get(kSkyProgram.vertex, kSkyProgram.fragment)),
      vertexBuffer_(kit::createVertexBuffer(kit::makeRef(kSkyTriangle, sizeof(kSkyTriangle)), skyLayout())),
      params_(kit::createUniform("u_skyParams", kit::UniformType::Vec4)) {}

Sky::~Sky() {
    kit::destroy(params_);
    kit::destroy(vertexBuffer_);
}

void Sky::render(kit::ViewId view, float groundHeight) const {
    const std::shared_ptr<orvel::Program> program = program_->value();
    if (!program) return;
    const float params[4] = {groundHeight, kHazeStart, kHazeDepth, 0.0f};
    kit::setUniform(params_, params);
    kit::setVertexBuffer(0, vertexBuffer_);
    kit::setState(kSkyState);
    kit::submit(view, program->handle(), 0);
}

}  // namespace halvo
