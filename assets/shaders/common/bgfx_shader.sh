// The standard shader header: helper macros and functions, sampler declarations and the uniforms that
// the rendering kit sets for every draw. The shader compiler emits GLSL 3.30 core (or later), declares
// the $input/$output names itself and defines SHADER_STAGE_VERTEX, SHADER_STAGE_FRAGMENT or
// SHADER_STAGE_COMPUTE before this header is read.
#ifndef KIT_SHADER_HEADER
#define KIT_SHADER_HEADER

#define BGFX_SHADER_LANGUAGE_GLSL __VERSION__

// Matrices are column-major and multiply column vectors: mul(m, v) is m * v.
#define mul(_a, _b) ((_a) * (_b))
#define instMul(_a, _b) mul(_a, _b)
#define saturate(_x) clamp(_x, 0.0, 1.0)
#define vec2_splat(_x) vec2(_x)
#define vec3_splat(_x) vec3(_x)
#define vec4_splat(_x) vec4(_x)
#define ivec2_splat(_x) ivec2(_x)
#define ivec3_splat(_x) ivec3(_x)
#define ivec4_splat(_x) ivec4(_x)
#define uvec2_splat(_x) uvec2(_x)
#define uvec3_splat(_x) uvec3(_x)
#define uvec4_splat(_x) uvec4(_x)
#define lerp(_a, _b, _t) mix(_a, _b, _t)
#define rcp(_x) (1.0 / (_x))
#define atan2(_y, _x) atan(_y, _x)

mat4 mtxFromCols(vec4 _0, vec4 _1, vec4 _2, vec4 _3) { return mat4(_0, _1, _2, _3); }
mat3 mtxFromCols(vec3 _0, vec3 _1, vec3 _2) { return mat3(_0, _1, _2); }
mat4 mtxFromRows(vec4 _0, vec4 _1, vec4 _2, vec4 _3) { return transpose(mat4(_0, _1, _2, _3)); }
mat3 mtxFromRows(vec3 _0, vec3 _1, vec3 _2) { return transpose(mat3(_0, _1, _2)); }

// Samplers: the stage number is the texture unit the draw binds through setTexture.
#define SAMPLER2D(_name, _stage) uniform sampler2D _name
#define SAMPLER2DARRAY(_name, _stage) uniform sampler2DArray _name
#define SAMPLER3D(_name, _stage) uniform sampler3D _name
#define SAMPLERCUBE(_name, _stage) uniform samplerCube _name
#define SAMPLER2DSHADOW(_name, _stage) uniform sampler2DShadow _name
#define ISAMPLER2D(_name, _stage) uniform isampler2D _name
#define USAMPLER2D(_name, _stage) uniform usampler2D _name

#define texture2D(_sampler, _coord) texture(_sampler, _coord)
#define texture2DLod(_sampler, _coord, _level) textureLod(_sampler, _coord, _level)
#define texture2DBias(_sampler, _coord, _bias) texture(_sampler, _coord, _bias)
#define texture2DGrad(_sampler, _coord, _dx, _dy) textureGrad(_sampler, _coord, _dx, _dy)
#define texture2DArray(_sampler, _coord) texture(_sampler, _coord)
#define texture2DArrayLod(_sampler, _coord, _level) textureLod(_sampler, _coord, _level)
#define texture3D(_sampler, _coord) texture(_sampler, _coord)
#define texture3DLod(_sampler, _coord, _level) textureLod(_sampler, _coord, _level)
#define textureCube(_sampler, _coord) texture(_sampler, _coord)
#define textureCubeLod(_sampler, _coord, _level) textureLod(_sampler, _coord, _level)
#define shadow2D(_sampler, _coord) texture(_sampler, _coord)

// Set by the kit for every draw.
uniform vec4 u_viewRect;
uniform vec4 u_viewTexel;
uniform mat4 u_view;
uniform mat4 u_invView;
uniform mat4 u_proj;
uniform mat4 u_invProj;
uniform mat4 u_viewProj;
uniform mat4 u_invViewProj;
uniform mat4 u_model[32];
uniform mat4 u_modelView;
uniform mat4 u_modelViewProj;
uniform vec4 u_alphaRef4;
#define u_alphaRef u_alphaRef4.x
// Normalised device coordinates as the renderer has them; on OpenGL (depth -1 to 1, origin at the
// bottom left) (2, 1, 1, 0.5): z * x - y takes a depth-texture depth to clip depth, (z + y) * w takes
// it back, y * z turns a texture coordinate's direction.
uniform vec4 bgfx_ndc;

#endif // KIT_SHADER_HEADER
