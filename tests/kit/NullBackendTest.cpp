/*
 * Checks the kit's public calls against the null backend, which records each frame instead of
 * drawing it. A test makes a NullKit first, queues work on views, calls frame(), and then looks at
 * lastRecordedFrame() for the views and draws, at getStats() for the counts, or at memory filled
 * by a read-back. Clears, blits and texture updates do take effect in memory, so their results can
 * be compared byte by byte. Wrong calls are followed through MessageCapture, which collects the
 * kit's messages in one list shared by all its instances.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KitTestSupport.h"
#include "kit/Recording.h"

namespace {

using namespace testsupport;

TEST(KitNull, FrameNumberGrowsByOnePerFrame) {
    NullKit k;
    ASSERT_TRUE(k.ok);
    // Numbers start at 1, which leaves 0 free to mean that there is no such frame.
    EXPECT_EQ(kit::frame(), 1u);
    EXPECT_EQ(kit::frame(), 2u);
    EXPECT_EQ(kit::frame(), 3u);
    EXPECT_EQ(kit::getRendererType(), kit::RendererType::Null);
}

// The views are used in the order 3, 0, 2 and must be recorded as 0, 2, 3.
TEST(KitNull, ViewsRunInIdOrderAndOnlyWhenUsed) {
    NullKit k;
    const kit::ProgramHandle program = makeProgram();
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x7F7F7FFF, 1.0f, 0);
    kit::setViewRect(3, 10, 20, 300, 100);
    // The null projection stands for the identity, which the check of proj[0] below relies on. The
    // view matrix carries 5, 6, 7 in elements 12 to 14.
    kit::setViewTransform(3, view, nullptr);
    kit::setViewClear(5, kit::kClearColor, 0x11223344);  // never used: must not run
    kit::submit(3, program);
    kit::touch(0);
    kit::submit(2, program);
    kit::frame();
    const kit::RecordedFrame* f = kit::lastRecordedFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->views.size(), 3u);
    EXPECT_EQ(f->views[0].id, 0);
    EXPECT_EQ(f->views[1].id, 2);
    EXPECT_EQ(f->views[2].id, 3);
    EXPECT_EQ(f->views[0].clearFlags, kit::kClearColor | kit::kClearDepth);
    EXPECT_EQ(f->views[0].clearRgba, 0x7F7F7FFFu);
    ASSERT_EQ(f->views[0].draws.size(), 1u);
    // A touch is recorded as a draw of its own, marked touchOnly.
    EXPECT_TRUE(f->views[0].draws[0].touchOnly);
    EXPECT_EQ(f->views[2].rect[0], 10);
    EXPECT_EQ(f->views[2].rect[3], 100);
    EXPECT_EQ(f->views[2].view[12], 5.0f);
    EXPECT_EQ(f->views[2].proj[0], 1.0f);
    // Two submits; the touch is in the record but does not count as a draw, neither here nor in
    // the statistics.
    EXPECT_EQ(f->numDraws(), 2u);
    EXPECT_EQ(kit::getStats()->numViewsDrawn, 3u);
    EXPECT_EQ(kit::getStats()->numDraw, 2u);

    // Views keep their settings; a frame without submissions runs no view.
    kit::frame();
    // The clear of view 0 is still set but does not run, since nothing used the view in this
    // frame.
    EXPECT_TRUE(kit::lastRecordedFrame()->views.empty());
}

// Binds one of everything, submits three times, and checks what the second and third draw still
// have of it.
TEST(KitNull, DrawRecordsStateBuffersInstancesTransformAndUniforms) {
    NullKit k;
    const kit::ProgramHandle program = makeProgram();
    const kit::VertexLayout layout = positionLayout();
    const float vertices[9] = {};
    const kit::VertexBufferHandle vb = kit::createVertexBuffer(kit::copy(vertices, sizeof(vertices)), layout);
    const uint16_t indices[3] = {0, 1, 2};
    const kit::IndexBufferHandle ib = kit::createIndexBuffer(kit::copy(indices, sizeof(indices)));
    kit::VertexLayout instanceLayout;
    instanceLayout.begin().add(kit::Attrib::TexCoord7, 4, kit::AttribType::Float).end();
    // Stays empty: the null backend only records the instance range set below, so start 2 and
    // count 7 need no data behind them.
    const kit::DynamicVertexBufferHandle instances =
        kit::createDynamicVertexBuffer(0, instanceLayout, kit::kBufferAllowResize);
    const kit::UniformHandle color = kit::createUniform("u_color", kit::UniformType::Vec4);
    const kit::UniformHandle sampler = kit::createUniform("s_tex", kit::UniformType::Sampler);
    // The flags given here come back in the recorded draw, because the texture is later bound with
    // kSamplerUseTextureFlags.
    const kit::TextureHandle texture = kit::createTexture2D(4, 4, false, 1, kit::TextureFormat::RGBA8, 0x140);
    ASSERT_TRUE(kit::isValid(vb) && kit::isValid(ib) && kit::isValid(instances) && kit::isValid(color));

    const float model[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    const float rgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    constexpr uint64_t kLineState = kit::kStateWriteRgb | kit::kStateDepthTestLess | kit::kStateBlendAlpha |
                                    kit::kStateCullCw | kit::kStatePtLines | kit::kStateLineAa;
    kit::setState(kLineState);
    kit::setTransform(model);
    kit::setUniform(color, rgba);
    kit::setVertexBuffer(0, vb);
    kit::setIndexBuffer(ib);
    kit::setInstanceDataBuffer(instances, 2, 7);
    kit::setTexture(0, sampler, texture, kit::kSamplerUseTextureFlags);
    // The last argument keeps the bindings for the next submit. The second submit does not pass
    // it, so the third starts from the defaults.
    kit::submit(2, program, 0, true);
    kit::submit(2, program);  // same bindings, no new uniforms
    kit::submit(2, program);  // bindings reset
    kit::frame();

    const kit::RecordedView* view = kit::lastRecordedFrame()->findView(2);
    ASSERT_NE(view, nullptr);
    // All three use the same program, so grouping by program leaves them in submission order and
    // the indices below match the submits.
    ASSERT_EQ(view->draws.size(), 3u);
    const kit::RecordedDraw& d = view->draws[0];
    EXPECT_EQ(d.program, program);
    EXPECT_EQ(d.state, kLineState);
    ASSERT_EQ(d.vertexStreams.size(), 1u);
    EXPECT_EQ(d.vertexStreams[0].kind, kit::RecordedStream::Kind::Static);
    EXPECT_EQ(d.vertexStreams[0].handle, vb.idx);
    EXPECT_EQ(d.indexBuffer.handle, ib.idx);
    EXPECT_EQ(d.instanceBuffer, instances);
    EXPECT_EQ(d.instanceStart, 2u);
    EXPECT_EQ(d.instanceCount, 7u);
    ASSERT_EQ(d.transform.size(), 16u);
    EXPECT_EQ(d.transform[12], 1.0f);
    ASSERT_EQ(d.uniforms.size(), 1u);
    EXPECT_EQ(d.uniforms[0].name, "u_color");
    EXPECT_EQ(d.uniforms[0].values, std::vector<float>(rgba, rgba + 4));
    ASSERT_EQ(d.textures.size(), 1u);
    EXPECT_EQ(d.textures[0].sampler, "s_tex");
    // The texture's own flags, not the kSamplerUseTextureFlags value that was passed to
    // setTexture().
    EXPECT_EQ(d.textures[0].flags, 0x140u);

    const kit::RecordedDraw& preserved = view->draws[1];
    EXPECT_EQ(preserved.state, d.state);
    EXPECT_EQ(preserved.instanceCount, 7u);
    EXPECT_EQ(preserved.transform, d.transform);
    // Uniforms are listed only with the draw they were set for, even when the other bindings are
    // kept.
    EXPECT_TRUE(preserved.uniforms.empty());

    const kit::RecordedDraw& reset = view->draws[2];
    EXPECT_EQ(reset.state, kit::kStateDefault);
    EXPECT_TRUE(reset.vertexStreams.empty());
    // Without an instance buffer a draw counts as one instance, not as none.
    EXPECT_EQ(reset.instanceCount, 1u);
    EXPECT_TRUE(reset.transform.empty());
}

TEST(KitNull, SequentialViewsKeepSubmissionOrderDefaultViewsGroupByProgram) {
    NullKit k;
    const kit::ProgramHandle a = makeProgram();
    const kit::ProgramHandle b = makeProgram();
    // View 1 stays in the default mode, so the same three submits can be compared under both
    // orders.
    kit::setViewMode(7, kit::ViewMode::Sequential);
    for (kit::ViewId view : {kit::ViewId(1), kit::ViewId(7)}) {
        // The third argument is the depth; here it numbers the submits, so that the recorded order
        // can be read off.
        kit::submit(view, b, 0);
        kit::submit(view, a, 1);
        kit::submit(view, b, 2);
    }
    kit::frame();
    const kit::RecordedFrame* f = kit::lastRecordedFrame();
    std::vector<uint32_t> sequential, grouped;
    for (const auto& d : f->findView(7)->draws) sequential.push_back(d.depth);
    for (const auto& d : f->findView(1)->draws) grouped.push_back(d.depth);
    EXPECT_EQ(sequential, (std::vector<uint32_t>{0, 1, 2}));
    // Grouped by program, submission order inside a group.
    ASSERT_LT(a.idx, b.idx);
    // Program a has the lower handle, so its only draw, number 1, comes first, followed by draws 0
    // and 2 of program b. The assertion above guards this assumption about the handles.
    EXPECT_EQ(grouped, (std::vector<uint32_t>{1, 0, 2}));
}

TEST(KitNull, TransientBudgetIsFixedPerFrame) {
    const kit::VertexLayout layout = positionLayout();  // 12 bytes
    // 1200 bytes for vertices and 100 for indices: room for 100 vertices of 12 bytes and for 50
    // short or 25 long indices.
    NullKit k(1200, 100);
    // The answer is the smaller of what is asked for and what still fits: 50 of 100, then 100
    // although 1000 are wanted.
    EXPECT_EQ(kit::getAvailTransientVertexBuffer(50, layout), 50u);
    EXPECT_EQ(kit::getAvailTransientVertexBuffer(1000, layout), 100u);
    kit::TransientVertexBuffer tvb;
    ASSERT_TRUE(kit::allocTransientVertexBuffer(&tvb, 60, layout));
    EXPECT_EQ(tvb.size, 720u);
    // 720 used, aligned to 720: 480 bytes = 40 vertices left.
    EXPECT_EQ(kit::getAvailTransientVertexBuffer(100, layout), 40u);
    kit::TransientVertexBuffer second;
    // 41 vertices need 492 bytes and only 480 are left. The refusal hands out no memory and uses
    // up none, so the 40 requested next still fit exactly.
    EXPECT_FALSE(kit::allocTransientVertexBuffer(&second, 41, layout));
    EXPECT_EQ(second.data, nullptr);
    EXPECT_TRUE(kit::allocTransientVertexBuffer(&second, 40, layout));
    EXPECT_EQ(kit::getAvailTransientVertexBuffer(1, layout), 0u);

    EXPECT_EQ(kit::getAvailTransientIndexBuffer(80), 50u);
    // With true the indices take 4 bytes instead of 2, which halves the count.
    EXPECT_EQ(kit::getAvailTransientIndexBuffer(80, true), 25u);
    kit::TransientIndexBuffer tib;
    // 51 indices of 2 bytes would be 102 bytes, 2 more than the budget.
    EXPECT_FALSE(kit::allocTransientIndexBuffer(&tib, 51));
    EXPECT_TRUE(kit::allocTransientIndexBuffer(&tib, 50));
    EXPECT_EQ(kit::getAvailTransientIndexBuffer(1), 0u);

    // A transient draw is recorded with its range.
    const kit::ProgramHandle program = makeProgram();
    // Ten vertices from the sixth on, then six indices from the fifth on; both ranges lie inside
    // what was allocated.
    kit::setVertexBuffer(0, &second, 5, 10);
    kit::setIndexBuffer(&tib, 4, 6);
    kit::submit(3, program);
    kit::frame();
    const kit::RecordedDraw& d = kit::lastRecordedFrame()->findView(3)->draws[0];
    EXPECT_EQ(d.vertexStreams[0].kind, kit::RecordedStream::Kind::Transient);
    EXPECT_EQ(d.vertexStreams[0].num, 10u);
    EXPECT_EQ(d.indexBuffer.num, 6u);
    // 60 + 40 vertices of 12 bytes; the refused request is not part of the sum.
    EXPECT_EQ(kit::getStats()->transientVbUsed, 1200u);

    // The next frame starts with the whole budget again.
    EXPECT_EQ(kit::getAvailTransientVertexBuffer(1000, layout), 100u);
    EXPECT_EQ(kit::getAvailTransientIndexBuffer(1000), 50u);
}

// A cleared render target is blitted into a readable texture and read from there, all queued
// before a single frame.
TEST(KitNull, ReadBackArrivesAtTheReturnedFrame) {
    NullKit k;
    const kit::TextureHandle target =
        kit::createTexture2D(8, 8, false, 1, kit::TextureFormat::RGBA8, kit::kTextureRenderTarget | kit::kSamplerPoint);
    const kit::TextureHandle depth =
        kit::createTexture2D(8, 8, false, 1, kit::TextureFormat::D32, kit::kTextureRenderTarget);
    const kit::TextureHandle copy =
        kit::createTexture2D(8, 8, false, 1, kit::TextureFormat::RGBA8, kit::kTextureBlitDst | kit::kTextureReadBack);
    const kit::TextureHandle attachments[2] = {target, depth};
    const kit::FrameBufferHandle fb = kit::createFrameBuffer(2, attachments);
    ASSERT_TRUE(kit::isValid(fb));
    EXPECT_NE(kit::getCaps()->supported & kit::kCapsTextureBlit, 0u);
    EXPECT_NE(kit::getCaps()->formats[size_t(kit::TextureFormat::D32)] & kit::kCapsFormatFrameBuffer, 0);

    kit::setViewFrameBuffer(4, fb);
    kit::setViewRect(4, 0, 0, 8, 8);
    // Four different bytes, so that two swapped channels would show in the texels.
    kit::setViewClear(4, kit::kClearColor | kit::kClearDepth, 0x01020304);
    kit::touch(4);
    // Queued on view 5 so that it runs after the clear of view 4.
    kit::blit(5, copy, 0, 0, target);
    std::array<uint32_t, 64> data;
    // A pattern the clear cannot produce, so memory that has not been written yet is recognisable.
    data.fill(0xDEADBEEF);
    const uint32_t ready = kit::readTexture(copy, data.data());
    EXPECT_EQ(data[0], 0xDEADBEEFu);  // nothing written before the frame has run
    EXPECT_FALSE(kit::readArrived(ready));
    const uint32_t frame = kit::frame();
    EXPECT_EQ(frame, ready);
    EXPECT_TRUE(kit::readArrived(ready)) << "the null backend reads with the frame that asked";
    // The clear colour as RGBA bytes: read as a little-endian texel.
    for (uint32_t texel : data) EXPECT_EQ(texel, 0x04030201u);
    // An invalid texture gives 0, which cannot be taken for a frame, as the first frame is number
    // 1.
    EXPECT_EQ(kit::readTexture(kit::TextureHandle{}, data.data()), 0u);
}

TEST(KitNull, BackBufferShowsTheClearColour) {
    NullKit k;
    kit::setViewClear(0, kit::kClearColor, 0x7F7F7FFF);
    kit::touch(0);
    // Four bytes for each pixel of a 320 × 200 back buffer.
    std::vector<uint8_t> pixels(320 * 200 * 4);
    const uint32_t ready = kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
    EXPECT_EQ(kit::frame(), ready);
    EXPECT_EQ(pixels[0], 0x7F);
    EXPECT_EQ(pixels[3], 0xFF);
    // The blue byte of the last pixel, so the clear went all the way to the end.
    EXPECT_EQ(pixels[pixels.size() - 2], 0x7F);
}

// View 0 clears the whole back buffer to a dark grey, and view 1, which runs after it, clears only
// its rectangle of 30 × 40 pixels.
TEST(KitNull, AViewsClearFillsItsRectAndNothingBeside) {
    NullKit k;
    kit::setViewClear(0, kit::kClearColor, 0x101010FF);
    kit::touch(0);
    constexpr uint16_t x0 = 10, y0 = 20, w = 30, h = 40;
    kit::setViewRect(1, x0, y0, w, h);
    kit::setViewClear(1, kit::kClearColor, 0xA0B0C0FF);
    kit::touch(1);
    constexpr uint32_t width = 320, height = 200;
    std::vector<uint8_t> pixels(width * height * 4);
    const uint32_t ready = kit::readBackBuffer(pixels.data(), uint32_t(pixels.size()));
    EXPECT_EQ(kit::frame(), ready);
    // Red alone tells the two clears apart: 0xA0 inside and 0x10 outside. Pixel (10, 20), for
    // example, starts at byte (20 × 320 + 10) × 4 = 25640.
    auto red = [&](uint32_t x, uint32_t y) { return pixels[(size_t(y) * width + x) * 4]; };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The far edges are outside: columns 10 to 39 and rows 20 to 59 belong to the
            // rectangle.
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            ASSERT_EQ(red(x, y), inside ? 0xA0 : 0x10) << x << ", " << y;
        }
    }
}

TEST(KitNull, ShaderBinariesAreCheckedAtCreation) {
    NullKit k;
    kit::ShaderBinary binary;
    binary.stage = kit::ShaderStage::Fragment;
    binary.code = "void main() {}";
    std::vector<uint8_t> bytes = kit::writeShaderBinary(binary);
    // Every truncation is refused; the complete binary (with a trailing zero) is accepted.
    for (size_t size = 0; size < bytes.size(); ++size) {
        // Starts with no bytes at all and ends one byte short of the full binary.
        EXPECT_FALSE(kit::isValid(kit::createShader(kit::copy(bytes.data(), uint32_t(size))))) << size;
    }
    bytes.push_back(0);
    const kit::ShaderHandle fs = kit::createShader(kit::copy(bytes.data(), uint32_t(bytes.size())));
    EXPECT_TRUE(kit::isValid(fs));
    // One changed byte near the start makes the binary that was just accepted unacceptable.
    bytes[1] = 'X';
    EXPECT_FALSE(kit::isValid(kit::createShader(kit::copy(bytes.data(), uint32_t(bytes.size())))));
    EXPECT_FALSE(kit::isValid(kit::createShader(nullptr)));
    // A program needs a vertex and a fragment shader, in that order.
    const kit::ShaderHandle vs = kit::createShader(shaderMemory(kit::ShaderStage::Vertex));
    EXPECT_FALSE(kit::isValid(kit::createProgram(fs, vs)));
    // A default-made handle is invalid and does not stand in for the missing stage.
    EXPECT_FALSE(kit::isValid(kit::createProgram(vs, kit::ShaderHandle{})));
    // The same two shaders that were refused in the wrong order still work, so the failed attempts
    // did not use them up.
    EXPECT_TRUE(kit::isValid(kit::createProgram(vs, fs)));
}

// Messages the kit reported while one of these lives.
struct MessageCapture {
    // The list outlives each capture, so a new one starts by emptying it. Only one may live at a
    // time: two would share the list, and the first to go would take the handler away from the
    // other.
    MessageCapture() {
        messages().clear();
        // The handler captures nothing; it reaches the list through the static function.
        kit::setMessageHandler([](kit::MessageLevel level, const char* text) { messages().push_back({level, text}); });
    }
    ~MessageCapture() { kit::setMessageHandler(nullptr); }
    static std::vector<std::pair<kit::MessageLevel, std::string>>& messages() {
        static std::vector<std::pair<kit::MessageLevel, std::string>> list;
        return list;
    }
};

TEST(KitNull, MisuseIsRefusedAndReportedByName) {
    // One wrong call and a part of the message it must cause.
    struct Case {
        const char* name;
        // A std::function rather than a plain pointer, because the submit case captures the
        // program.
        std::function<void()> call;
        const char* message;
    };
    // Made up by hand, since the table is built before any kit exists. The submit that uses it
    // must be refused for its view alone, with no second message about the program.
    const kit::ProgramHandle program = kit::ProgramHandle{0};
    // Most of the calls use the first value past the limit: view 16 after 15, stream 4 after 3,
    // texture stage 8 after 7. The texts are searched for as substrings, so a case may leave out
    // the end of the message.
    const Case cases[] = {
        {"view clear", [] { kit::setViewClear(kit::kMaxViews, kit::kClearColor); },
         "setViewClear: view 16 is past the last view (15); ignored"},
        {"view rect", [] { kit::setViewRect(40, 0, 0, 1, 1); }, "setViewRect: view 40 is past the last view (15)"},
        {"view transform", [] { kit::setViewTransform(kit::kMaxViews, nullptr, nullptr); },
         "setViewTransform: view 16"},
        {"view frame buffer", [] { kit::setViewFrameBuffer(kit::kMaxViews, {}); }, "setViewFrameBuffer: view 16"},
        {"view mode", [] { kit::setViewMode(kit::kMaxViews, kit::ViewMode::Sequential); }, "setViewMode: view 16"},
        {"touch", [] { kit::touch(kit::kMaxViews); }, "touch: view 16"},
        {"submit", [program] { kit::submit(kit::kMaxViews, program); }, "submit: view 16"},
        {"blit", [] { kit::blit(kit::kMaxViews, kit::TextureHandle{0}, 0, 0, kit::TextureHandle{1}); },
         "blit: view 16"},
        {"stream", [] { kit::setVertexBuffer(4, kit::VertexBufferHandle{0}); },
         "setVertexBuffer: stream 4 is out of range (4 of them); ignored"},
        {"texture stage", [] { kit::setTexture(8, kit::UniformHandle{0}, kit::TextureHandle{0}); },
         "setTexture: texture stage 8 is out of range (8 of them)"},
        {"dead handle", [] { kit::destroy(kit::TextureHandle{77}); },
         "destroy: texture handle 77 is not alive (destroyed twice or never created); ignored"},
        {"program of dead shaders", [] { kit::createProgram(kit::ShaderHandle{5}, kit::ShaderHandle{6}); },
         "createProgram: shader handle 5 or 6 is not alive; no program"},
        {"not a shader binary", [] { kit::createShader(kit::copy("VSH", 3)); },
         "createShader: 3 bytes that are not a shader binary the kit accepts; no shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh kit for each case, so no state or handle is carried over from the one before.
        NullKit k;
        // Made after the kit and therefore destroyed before it: messages from starting up or
        // shutting down the kit do not get into the count.
        MessageCapture capture;
        c.call();
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].first, kit::MessageLevel::Warning);
        EXPECT_NE(capture.messages()[0].second.find(c.message), std::string::npos) << capture.messages()[0].second;
        // Refused: nothing of it reaches the frame.
        kit::frame();
        EXPECT_EQ(kit::lastRecordedFrame()->numDraws(), 0u);
    }
}

// The counterpart of the test above: calls at the very edge of what is allowed must stay silent.
TEST(KitNull, RightUseReportsNothing) {
    NullKit k;
    MessageCapture capture;
    const kit::ProgramHandle program = makeProgram();
    const kit::TextureHandle texture = kit::createTexture2D(2, 2, false, 1, kit::TextureFormat::R8);
    // View 15, the last one there is.
    kit::setViewRect(kit::kMaxViews - 1, 0, 0, 10, 10);
    kit::submit(kit::kMaxViews - 1, program);
    kit::destroy(texture);
    kit::destroy(kit::TextureHandle{});  // an invalid handle is no misuse: nothing to destroy
    // Destroyed while a draw that uses it is still waiting for the frame, which is allowed.
    kit::destroy(program);
    kit::frame();
    EXPECT_TRUE(capture.messages().empty());
}

TEST(KitNull, DestroyedHandlesAreReusedOnlyAfterTheFrame) {
    NullKit k;
    const kit::TextureHandle a = kit::createTexture2D(2, 2, false, 1, kit::TextureFormat::R8);
    kit::destroy(a);
    kit::destroy(a);  // a second destroy is ignored
    // The index of a stays taken until the frame has run, because work already queued may still
    // refer to it.
    const kit::TextureHandle b = kit::createTexture2D(2, 2, false, 1, kit::TextureFormat::R8);
    EXPECT_NE(a.idx, b.idx);
    kit::frame();
    // Only b is left; the double destroy has not lowered the count a second time.
    EXPECT_EQ(kit::getStats()->numTextures, 1u);
    const kit::TextureHandle c = kit::createTexture2D(2, 2, false, 1, kit::TextureFormat::R8);
    // From now on the old handle a names the new texture, so a handle must not be kept after its
    // destroy.
    EXPECT_EQ(c.idx, a.idx);
}

// Each successful create takes a hold on the shared uniform, and each destroy gives one back; the
// uniform goes with the last.
TEST(KitNull, UniformsAreSharedByName) {
    NullKit k;
    const kit::UniformHandle a = kit::createUniform("u_params", kit::UniformType::Vec4);
    const kit::UniformHandle b = kit::createUniform("u_params", kit::UniformType::Vec4);
    EXPECT_EQ(a, b);
    // The same name with another type is refused and takes no hold: two destroys are enough to
    // bring the count to 0.
    EXPECT_FALSE(kit::isValid(kit::createUniform("u_params", kit::UniformType::Mat4)));
    kit::destroy(a);
    kit::frame();
    EXPECT_EQ(kit::getStats()->numUniforms, 1u);  // b still holds it
    kit::destroy(b);
    kit::frame();
    EXPECT_EQ(kit::getStats()->numUniforms, 0u);
}

TEST(KitNull, TexturesRejectMissingDataAndBadUpdates) {
    NullKit k;
    EXPECT_FALSE(kit::isValid(kit::createTexture2D(0, 4, false, 1, kit::TextureFormat::RGBA8)));
    EXPECT_FALSE(kit::isValid(kit::createTexture2D(4, 4, false, 1, kit::TextureFormat::Unknown)));
    // 16 × 16 R8 needs 256 bytes.
    EXPECT_FALSE(kit::isValid(kit::createTexture2D(16, 16, false, 1, kit::TextureFormat::R8, 0, kit::alloc(255))));
    // The contents do not matter yet, as the first update replaces all 256 bytes.
    const kit::TextureHandle t = kit::createTexture2D(16, 16, false, 1, kit::TextureFormat::R8, 0x140, kit::alloc(256));
    ASSERT_TRUE(kit::isValid(t));
    const kit::TextureInfo info = kit::getTextureInfo(t);
    EXPECT_EQ(info.storageSize, 256u);
    EXPECT_EQ(info.numMips, 1);
    std::vector<uint8_t> heights(256);
    // Each texel gets its own value from 0 to 255, so a shifted row or column cannot go unnoticed.
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = uint8_t(i);
    kit::updateTexture2D(t, 0, 0, 0, 0, 16, 16, kit::copy(heights.data(), 256));
    // 8 + 16 = 24 is past the side of 16. The update is dropped whole, not cut to fit: otherwise
    // texel (8, 8) would now hold 0 instead of 8 × 16 + 8 = 136.
    kit::updateTexture2D(t, 0, 0, 8, 8, 16, 16, kit::copy(heights.data(), 256));  // out of bounds: dropped
    std::vector<uint8_t> back(256);
    const uint32_t ready = kit::readTexture(t, back.data());
    EXPECT_EQ(kit::frame(), ready);
    EXPECT_EQ(back, heights);
}

TEST(KitNull, CalcTextureSizeCountsMipsLayersAndFaces) {
    kit::TextureInfo info;
    // The levels are 8 × 4, 4 × 2, 2 × 1 and 1 × 1. A side that has reached 1 stays there while
    // the other goes on halving.
    kit::calcTextureSize(info, 8, 4, 1, false, true, 1, kit::TextureFormat::RGBA8);
    EXPECT_EQ(info.numMips, 4);
    EXPECT_EQ(info.storageSize, (32u + 8u + 2u + 1u) * 4u);
    kit::calcTextureSize(info, 8, 8, 1, true, false, 1, kit::TextureFormat::BC1);
    EXPECT_EQ(info.storageSize, 6u * 4u * 8u);  // four 4 × 4 blocks of 8 bytes per face
    // A depth of 4 without mips: 4 × 4 × 4 texels of one byte.
    kit::calcTextureSize(info, 4, 4, 4, false, false, 1, kit::TextureFormat::R8);
    EXPECT_EQ(info.storageSize, 64u);
}

TEST(KitNull, SerialisedVertexLayoutSkipsUnknownIds) {
    // count 3, stride 20: position 3 floats, an unknown attribute id, colour0 4 normalised bytes.
    const uint8_t data[] = {3,  20, 0,                          //
                            0,  0,  0x01, 0, 3, 0x04, 0, 0, 0,  //
                            12, 0,  0x7f, 0, 2, 0x04, 0, 0, 0,  //
                            16, 0,  0x05, 0, 4, 0x01, 0, 1, 0};
    kit::VertexLayout layout;
    // Returns the bytes consumed: 3 for the header and 9 for each of the three entries, 30 in all.
    // The unknown entry has to be counted too, or the reader would lose its place before colour0.
    EXPECT_EQ(layout.read(data, sizeof(data)), sizeof(data));
    EXPECT_EQ(layout.stride(), 20);
    EXPECT_TRUE(layout.has(kit::Attrib::Position));
    EXPECT_TRUE(layout.has(kit::Attrib::Color0));
    EXPECT_EQ(layout.attributes().size(), 2u);
    // Offset and stride come from the data and are not packed anew, so the skipped attribute
    // leaves its gap in the vertex.
    EXPECT_EQ(layout.offset(kit::Attrib::Color0), 16);
    uint8_t num;
    kit::AttribType type;
    bool normalized, asInt;
    layout.decode(kit::Attrib::Color0, num, type, normalized, asInt);
    EXPECT_EQ(type, kit::AttribType::Uint8);
    EXPECT_TRUE(normalized);
    // With one byte missing from the last entry the whole layout is refused, which 0 reports.
    EXPECT_EQ(layout.read(data, sizeof(data) - 1), 0u);
}

}  // namespace
