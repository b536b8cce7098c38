/*
 * Draws small scenes through the kit's OpenGL renderer and compares the pixels, texels and driver
 * messages that come back with values worked out by hand. A test queues its work on a view (clear,
 * buffers, state, then submit or touch), readBackFrame() delivers the finished picture, and
 * pixel() picks a spot by column and row, with row 0 at the top. Programs come from precompiled
 * shader binaries through program(), except where a test wraps plain GLSL text itself to provoke
 * the driver. The message tests gather what the kit reports in static lists, and they install the
 * handler before the first shader is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fs_test_color.bin.h"
#include "kit/ShaderBinary.h"
#include "kit/kit.h"
#include "support/GlKitTest.h"
#include "vs_test_color.bin.h"
#include "vs_test_instance_data.bin.h"
#include "vs_test_instanced.bin.h"
#include "vs_test_layer.bin.h"
#include "vs_test_ndc.bin.h"

namespace {

// The two sides differ, so code that mixes up rows and columns lands on another pixel.
constexpr uint16_t kWidth = 64, kHeight = 48;

class KitGl : public testsupport::GlKitTest<kWidth, kHeight> {
protected:
    // Each program built here shares fs_test_color, so only the vertex stage differs between the
    // tests that use it. The tests keep just the program handle and never destroy the two shaders
    // themselves.
    static kit::ProgramHandle program(const uint8_t* vs, size_t vsSize) {
        const kit::ShaderHandle v = kit::createShader(kit::copy(vs, uint32_t(vsSize)));
        const kit::ShaderHandle f = kit::createShader(kit::copy(fs_test_color, sizeof(fs_test_color)));
        return kit::createProgram(v, f, true);
    }
};

TEST_F(KitGl, ClearsTheBackBufferToMidGrey) {
    EXPECT_EQ(kit::getRendererType(), kit::RendererType::OpenGL);
    // The colour is packed as RGBA from the top byte down: 0x7F for red, green and blue, 0xFF for
    // alpha.
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x7F7F7FFF, 1.0f, 0);
    // Nothing is drawn here; the touch gives view 0 a reason to run, and its clear with it.
    kit::touch(0);
    const std::vector<uint8_t> pixels = readBackFrame();
    // A step of 7 samples ten columns, 0 to 63, and so reaches the last one, and seven rows, 0 to
    // 42.
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 7) {
            const uint8_t* p = pixel(pixels, x, y);
            ASSERT_EQ(p[0], 0x7F);
            ASSERT_EQ(p[1], 0x7F);
            ASSERT_EQ(p[2], 0x7F);
            ASSERT_EQ(p[3], 0xFF);
        }
    }
}

TEST_F(KitGl, DrawsATriangleWithACompiledShaderAndItsUniform) {
    const kit::ProgramHandle prog = program(vs_test_color, sizeof(vs_test_color));
    ASSERT_TRUE(kit::isValid(prog));
    const kit::UniformHandle color = kit::createUniform("u_color", kit::UniformType::Vec4);
    kit::VertexLayout layout;
    layout.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
    // A triangle over the middle of the screen, in the upper half.
    const float vertices[] = {-0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f};
    const kit::VertexBufferHandle vb = kit::createVertexBuffer(kit::copy(vertices, sizeof(vertices)), layout);

    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x7F7F7FFF);
    kit::setViewRect(0, 0, 0, kWidth, kHeight);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    kit::setUniform(color, green);
    kit::setVertexBuffer(0, vb);
    kit::setState(kit::kStateWriteRgb | kit::kStateWriteA);  // no culling: winding does not matter
    kit::submit(0, prog);
    const std::vector<uint8_t> pixels = readBackFrame();
    // Column 32, row 18. The triangle spans rows 2 to 24 or so, and the centre of row 18 lies at
    // about y = 0.23, where it still has three quarters of its base width. An upside-down picture
    // would put the triangle below row 24 and leave this pixel grey.
    const uint8_t* inside = pixel(pixels, kWidth / 2, kHeight / 2 - 6);
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 255);
    EXPECT_EQ(inside[2], 0);
    const uint8_t* below = pixel(pixels, kWidth / 2, kHeight - 4);  // lower half: the clear colour
    EXPECT_EQ(below[0], 0x7F);
    // The clear is not counted as a draw, only the one submit is.
    EXPECT_EQ(kit::getStats()->numDraw, 1u);
    kit::destroy(vb);
    kit::destroy(color);
    kit::destroy(prog);
}

// Sources written for the standard header read the renderer's NDC description from bgfx_ndc; on
// OpenGL it is (2, 1, 1, 0.5).
TEST_F(KitGl, SuppliesTheNdcDescription) {
    const kit::ProgramHandle prog = program(vs_test_ndc, sizeof(vs_test_ndc));
    ASSERT_TRUE(kit::isValid(prog));
    kit::VertexLayout layout;
    layout.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
    const float vertices[] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};  // the whole view
    const kit::VertexBufferHandle vb = kit::createVertexBuffer(kit::copy(vertices, sizeof(vertices)), layout);
    // White keeps a missing draw apart from a right one: an untouched pixel reads 255 in each
    // channel, far from the expected values.
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0xFFFFFFFF);
    kit::setViewRect(0, 0, 0, kWidth, kHeight);
    kit::setVertexBuffer(0, vb);
    kit::setState(kit::kStateWriteRgb | kit::kStateWriteA);
    kit::submit(0, prog);
    const std::vector<uint8_t> pixels = readBackFrame();
    const uint8_t* p = pixel(pixels, kWidth / 2, kHeight / 2);
    // 2 / 4 of 255 is 127.5, which may round either way, hence the tolerance of 1 below; the
    // others come to 63.75 and 31.875.
    const int expected[4] = {128, 64, 64, 32};  // (2, 1, 1, 0.5) / 4 in eight bits
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[c], 1) << "channel " << c;
    kit::destroy(vb);
    kit::destroy(prog);
}

// A vertex shader compiled for GLSL 4.30 that writes gl_Layer asks for the extension that allows it, and
// the driver takes it.
TEST_F(KitGl, AVertexShaderThatChoosesItsLayerCompilesAndDraws) {
    // The handler below captures nothing and can reach this list only because it is static. A
    // static outlives one run of the test, so it is cleared before use.
    static std::vector<std::string> errors;
    errors.clear();
    kit::setMessageHandler([](kit::MessageLevel level, const char* text) {
        if (level == kit::MessageLevel::Error) errors.emplace_back(text);
    });
    const kit::ProgramHandle prog = program(vs_test_layer, sizeof(vs_test_layer));
    kit::VertexLayout layout;
    layout.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
    // One triangle is enough: its long edge runs along x + y = 2 and so just touches the view's
    // corner (1, 1).
    const float vertices[] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};  // the whole view
    const kit::VertexBufferHandle vb = kit::createVertexBuffer(kit::copy(vertices, sizeof(vertices)), layout);
    kit::setViewClear(0, kit::kClearColor | kit::kClearDepth, 0x000000FF);
    kit::setViewRect(0, 0, 0, kWidth, kHeight);
    kit::setVertexBuffer(0, vb);
    kit::setState(kit::kStateWriteRgb | kit::kStateWriteA);
    kit::submit(0, prog);
    const std::vector<uint8_t> pixels = readBackFrame();
    // The handler stays until the frame has been read back, so reports from creating the shaders,
    // linking and drawing are all in the list.
    kit::setMessageHandler(nullptr);
    // A valid handle would prove little, since a program whose shaders fail to compile is valid
    // too. The empty error list and the green pixel on a black clear are what show success.
    EXPECT_EQ(errors, std::vector<std::string>{});
    const uint8_t* p = pixel(pixels, kWidth / 2, kHeight / 2);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0, 255, 0}));
    kit::destroy(vb);
    kit::destroy(prog);
}

// The driver's log of a shader that does not compile, or of a program that does not link, is reported;
// the program stays a valid handle that draws nothing.
TEST_F(KitGl, AShaderThatDoesNotCompileOrLinkReportsTheDriversLog) {
    // One broken program: its two sources, the line the kit must report and a word to look for in
    // the driver's text after it.
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        const char* report;
        const char* logWord;  // a word of the driver's own message
    };
    // The sound sources are paired with a broken partner, so a compile case has exactly one thing
    // wrong with it.
    const char* const goodVertex =
        "#version 330\nin vec3 a_position;\nvoid main() { gl_Position = vec4(a_position, 1.0); }\n";
    const char* const goodFragment = "#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    // The first lacks a semicolon, and the second assigns an int to a vec4. In the third both
    // shaders compile alone, but they declare u_shared as vec4 and as vec3, which only linking can
    // notice.
    const Case cases[] = {
        {"vertex syntax", "#version 330\nvoid main() { gl_Position = vec4(1.0) }\n", goodFragment,
         "vertex shader does not compile:", "error"},
        {"fragment type", goodVertex, "#version 330\nout vec4 colour;\nvoid main() { colour = 1; }\n",
         "fragment shader does not compile:", "error"},
        {"link", "#version 330\nuniform vec4 u_shared;\nvoid main() { gl_Position = u_shared; }\n",
         "#version 330\nuniform vec3 u_shared;\nout vec4 colour;\nvoid main() { colour = vec4(u_shared, 1.0); }\n",
         "program does not link:", "u_shared"},
    };
    static std::vector<std::string> messages;
    kit::setMessageHandler([](kit::MessageLevel level, const char* text) {
        if (level == kit::MessageLevel::Error) messages.push_back(text);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the list, so what the case before reported must go first.
        messages.clear();
        // Wraps the GLSL text in the kit's binary format directly, so the faulty source reaches
        // the driver without passing through the shader compiler.
        const auto shader = [](kit::ShaderStage stage, const char* code) {
            kit::ShaderBinary binary;
            binary.stage = stage;
            binary.code = code;
            const std::vector<uint8_t> bytes = kit::writeShaderBinary(binary);
            return kit::createShader(kit::copy(bytes.data(), uint32_t(bytes.size())));
        };
        // C++ leaves open which of the two shaders is made first. It makes no difference here, as
        // at most one of them fails to compile.
        const kit::ProgramHandle prog = kit::createProgram(shader(kit::ShaderStage::Vertex, c.vertex),
                                                           shader(kit::ShaderStage::Fragment, c.fragment), true);
        EXPECT_TRUE(kit::isValid(prog));
        // The messages are looked at only after a frame, by which time compiling and linking have
        // been tried.
        kit::frame();
        // Exactly one: a shader that fails to compile must not bring a second report about the
        // link.
        ASSERT_EQ(messages.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the kit's line.
        EXPECT_EQ(messages[0].rfind(c.report, 0), 0u) << messages[0];
        // The driver's log follows the kit's line.
        const std::string driverLog = messages[0].substr(std::string(c.report).size());
        // More than ten characters, so that a bare line break or an empty log does not pass for
        // the driver's text.
        EXPECT_GT(driverLog.size(), 10u) << messages[0];
        EXPECT_NE(driverLog.find(c.logWord), std::string::npos) << messages[0];
        kit::destroy(prog);
    }
    kit::setMessageHandler(nullptr);
}

// With offsets of -0.5 and 0.5 the quads cover columns 8 to 24 and 40 to 56, rows 18 to 30. The
// samples at columns 16 and 48 hit their centres, and column 32 lies in the gap, which stays
// black.
TEST_F(KitGl, InstancedDrawMovesAndColoursEachInstance) {
    const kit::ProgramHandle prog = program(vs_test_instanced, sizeof(vs_test_instanced));
    kit::VertexLayout layout;
    layout.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
    // A quad of width 0.5 as a triangle strip around the origin.
    const float quad[] = {-0.25f, -0.25f, 0, 0.25f, -0.25f, 0, -0.25f, 0.25f, 0, 0.25f, 0.25f, 0};
    const kit::VertexBufferHandle vb = kit::createVertexBuffer(kit::copy(quad, sizeof(quad)), layout);
    kit::VertexLayout instanceLayout;
    // Four floats, so one instance takes 16 bytes.
    instanceLayout.begin().add(kit::Attrib::TexCoord7, 4, kit::AttribType::Float).end();
    const kit::DynamicVertexBufferHandle instances =
        kit::createDynamicVertexBuffer(0, instanceLayout, kit::kBufferAllowResize);
    // Left instance red, right instance green; the buffer grows on update.
    const float data[] = {-0.5f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f};
    // Two instances of 16 bytes go into a buffer created with size 0; without kBufferAllowResize
    // there would be no room for them. In each, the first float is the shift in x and the last two
    // are red and green.
    kit::update(instances, 0, kit::copy(data, sizeof(data)));

    // This test sets no view rectangle; the sampled columns are right only if view 0 spans the
    // whole back buffer.
    kit::setViewClear(0, kit::kClearColor, 0x000000FF);
    kit::setVertexBuffer(0, vb);
    kit::setInstanceDataBuffer(instances, 0, 2);
    // The strip bit makes two triangles of the four vertices. Read as a triangle list they would
    // give one triangle and a vertex left over.
    kit::setState(kit::kStateWriteRgb | kit::kStateWriteA | kit::kStatePtTriStrip);
    kit::submit(0, prog);
    const std::vector<uint8_t> pixels = readBackFrame();
    const uint8_t* left = pixel(pixels, kWidth / 4, kHeight / 2);
    const uint8_t* right = pixel(pixels, kWidth * 3 / 4, kHeight / 2);
    const uint8_t* middle = pixel(pixels, kWidth / 2, kHeight / 2);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 255);
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 0);
}

TEST_F(KitGl, InstanceDataReachesTwelveVectorsPerInstance) {
    // i_data5 moves each instance, i_data11 colours it; i_data1 holds a decoy colour.
    const kit::ProgramHandle prog = program(vs_test_instance_data, sizeof(vs_test_instance_data));
    kit::VertexLayout layout;
    layout.begin().add(kit::Attrib::Position, 3, kit::AttribType::Float).end();
    const float quad[] = {-0.25f, -0.25f, 0, 0.25f, -0.25f, 0, -0.25f, 0.25f, 0, 0.25f, 0.25f, 0};
    const kit::VertexBufferHandle vb = kit::createVertexBuffer(kit::copy(quad, sizeof(quad)), layout);
    constexpr int kVectors = 12;
    kit::VertexLayout instanceLayout;
    // The layout names no attribute and only sets the stride: 12 vectors of 16 bytes, 192 bytes
    // per instance.
    instanceLayout.begin().skip(kVectors * 16).end();
    const kit::DynamicVertexBufferHandle instances =
        kit::createDynamicVertexBuffer(0, instanceLayout, kit::kBufferAllowResize);
    // Must match that stride byte for byte: 12 × 4 floats are 192 bytes without padding, so the
    // second instance starts where the renderer looks for it.
    struct Instance {
        float vectors[kVectors][4];
    };
    Instance data[2] = {};
    const float offsets[2] = {-0.5f, 0.5f};
    const float colors[2][4] = {{0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    for (int i = 0; i < 2; ++i) {
        // Red is expected nowhere below, so a shader input that ends up on vector 1 instead of
        // vector 11 shows at once.
        const float decoy[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        std::copy(decoy, decoy + 4, data[i].vectors[1]);
        data[i].vectors[5][0] = offsets[i];
        std::copy(colors[i], colors[i] + 4, data[i].vectors[11]);
    }
    kit::update(instances, 0, kit::copy(data, sizeof(data)));

    kit::setViewClear(0, kit::kClearColor, 0x000000FF);
    kit::setVertexBuffer(0, vb);
    kit::setInstanceDataBuffer(instances, 0, 2);
    kit::setState(kit::kStateWriteRgb | kit::kStateWriteA | kit::kStatePtTriStrip);
    kit::submit(0, prog);
    const std::vector<uint8_t> pixels = readBackFrame();
    // Same places as in the test before: the quad centres at columns 16 and 48, and the gap at 32.
    const uint8_t* left = pixel(pixels, kWidth / 4, kHeight / 2);
    const uint8_t* right = pixel(pixels, kWidth * 3 / 4, kHeight / 2);
    const uint8_t* middle = pixel(pixels, kWidth / 2, kHeight / 2);
    EXPECT_EQ((std::vector<int>{left[0], left[1], left[2]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{right[0], right[1], right[2]}), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ((std::vector<int>{middle[0], middle[1], middle[2]}), (std::vector<int>{0, 0, 0}));
}

TEST_F(KitGl, RenderTargetBlitAndReadBack) {
    // Blitting and a D32 depth attachment are requirements here, so a driver without them fails
    // the test instead of skipping it.
    ASSERT_NE(kit::getCaps()->supported & kit::kCapsTextureBlit, 0u);
    ASSERT_NE(kit::getCaps()->formats[size_t(kit::TextureFormat::D32)] & kit::kCapsFormatFrameBuffer, 0);
    const uint64_t flags = kit::kSamplerPoint | kit::kSamplerUClamp | kit::kSamplerVClamp;
    const kit::TextureHandle color =
        kit::createTexture2D(8, 8, false, 1, kit::TextureFormat::RGBA8, kit::kTextureRenderTarget | flags);
    const kit::TextureHandle depth =
        kit::createTexture2D(8, 8, false, 1, kit::TextureFormat::D32, kit::kTextureRenderTarget | flags);
    // The render target itself is not read; its contents are blitted into this texture, which is
    // created for reading back.
    const kit::TextureHandle copy = kit::createTexture2D(8, 8, false, 1, kit::TextureFormat::RGBA8,
                                                         kit::kTextureBlitDst | kit::kTextureReadBack | flags);
    const kit::TextureHandle attachments[2] = {color, depth};
    const kit::FrameBufferHandle fb = kit::createFrameBuffer(2, attachments);
    kit::setViewFrameBuffer(4, fb);
    kit::setViewRect(4, 0, 0, 8, 8);
    kit::setViewClear(4, kit::kClearColor | kit::kClearDepth, 0x11223344);
    kit::touch(4);
    // View 5 comes after view 4, so the blit copies the target once it has been cleared.
    kit::blit(5, copy, 0, 0, color);
    // The read fills this memory some frames later, so it has to stay alive and in place until
    // readArrived() says yes.
    std::vector<uint32_t> texels(64, 0);
    const uint32_t started = kit::readTexture(copy, texels.data());
    // readTexture() names the frame that carries the request, and that is the number the next
    // frame() returns.
    EXPECT_EQ(kit::frame(), started);
    // The data comes once the GPU has got there; an idle GPU gets there within a few frames.
    constexpr int kFramesAllowed = 100;
    for (int i = 0; i < kFramesAllowed && !kit::readArrived(started); ++i) kit::frame();
    ASSERT_TRUE(kit::readArrived(started));
    // The clear colour 0x11223344 lies in memory as the bytes 11 22 33 44, which a little-endian
    // machine reads as 0x44332211.
    for (uint32_t t : texels) ASSERT_EQ(t, 0x44332211u);
    kit::destroy(fb);
    kit::destroy(color);
    kit::destroy(depth);
    kit::destroy(copy);
}

TEST_F(KitGl, ResetWithMultisamplingKeepsDrawing) {
    // The size stays the same; only multisampling is switched on.
    kit::reset(kWidth, kHeight, kit::kResetMsaaX2);
    // The statistics and wireframe modes are on for one frame that just has to run. They are off
    // again before the frame whose pixel is checked.
    kit::setDebug(kit::kDebugStats | kit::kDebugWireframe);
    kit::setViewClear(0, kit::kClearColor, 0x7F7F7FFF);
    kit::touch(0);
    kit::frame();
    kit::setDebug(kit::kDebugNone);
    // The view keeps its clear colour from the frame before, but it has to be used again to run in
    // this one.
    kit::touch(0);
    const std::vector<uint8_t> pixels = readBackFrame();
    EXPECT_EQ(pixel(pixels, 5, 5)[0], 0x7F);
}

}  // namespace
