// The OpenGL backend: the statistics overlay.

#include <epoxy/gl.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "kit/DebugFont.h"
#include "kit/GlBackend.h"

namespace kit::detail {

void GlBackend::quad(std::vector<OverlayVertex>& out, float x0, float y0, float x1, float y1, uint32_t abgr) const {
    auto ndc = [this](float x, float y) {
        return std::pair<float, float>{x / float(windowWidth_) * 2.0f - 1.0f, 1.0f - y / float(windowHeight_) * 2.0f};
    };
    const auto [ax, ay] = ndc(x0, y0);
    const auto [bx, by] = ndc(x1, y1);
    out.push_back({ax, ay, abgr});
    out.push_back({bx, ay, abgr});
    out.push_back({ax, by, abgr});
    out.push_back({bx, ay, abgr});
    out.push_back({bx, by, abgr});
    out.push_back({ax, by, abgr});
}

void GlBackend::drawOverlay(const Stats& stats) {
    if (overlayProgram_.id == 0) return;
    char lines[3][32];
    std::snprintf(lines[0], sizeof(lines[0]), "FRAME %.2f MS", double(stats.cpuTimeFrame) / 1e6);
    std::snprintf(lines[1], sizeof(lines[1]), "DRAWS %u", stats.numDraw);
    std::snprintf(lines[2], sizeof(lines[2]), "VIEWS %u", stats.numViewsDrawn);
    constexpr float kScale = 2.0f, kX = 8.0f, kY = 8.0f;
    std::vector<OverlayVertex> vertices;
    quad(vertices, kX - 4, kY - 4, kX + 16 * 6 * kScale + 4, kY + 3 * 9 * kScale + 2, 0xC0000000u);
    for (int line = 0; line < 3; ++line) {
        for (int i = 0; lines[line][i] != '\0'; ++i) {
            const uint8_t* rows = glyphRows(lines[line][i]);
            if (rows == nullptr) continue;
            for (int ry = 0; ry < 7; ++ry) {
                for (int rx = 0; rx < 5; ++rx) {
                    if (!(rows[ry] & (0x10 >> rx))) continue;
                    const float x = kX + (i * 6 + rx) * kScale, y = kY + (line * 9 + ry) * kScale;
                    quad(vertices, x, y, x + kScale, y + kScale, 0xFF40FFFFu);
                }
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth_, windowHeight_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    stateValid_ = false;
    glNamedBufferData(overlayVb_, GLsizeiptr(vertices.size() * sizeof(OverlayVertex)), vertices.data(), GL_STREAM_DRAW);
    glUseProgram(overlayProgram_.id);
    disableAttributes();
    glBindBuffer(GL_ARRAY_BUFFER, overlayVb_);
    for (const ProgramInput& in : overlayProgram_.inputs) {
        if (in.attrib == int8_t(Attrib::Position)) {
            glVertexAttribPointer(GLuint(in.location), 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), nullptr);
        } else if (in.attrib == int8_t(Attrib::Color0)) {
            glVertexAttribPointer(GLuint(in.location), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                                  reinterpret_cast<const void*>(uintptr_t(8)));
        } else {
            continue;
        }
        glEnableVertexAttribArray(GLuint(in.location));
        enabledAttribs_ |= 1u << in.location;
    }
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
}

}  // namespace kit::detail
