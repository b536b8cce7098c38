$input v_normal

// Flat grey with one directional light, times the part's material's base colour and the draw's
// tint (white for both leaves the grey); a mesh without normals comes out evenly lit.
#include <bgfx_shader.sh>

uniform vec4 u_tint;
uniform vec4 u_baseColour;

void main()
{
    vec3 lightDir = normalize(vec3(0.3, 1.0, -0.5));
    float lengthSq = dot(v_normal, v_normal);
    float diffuse = lengthSq > 0.0 ? max(dot(v_normal * inversesqrt(lengthSq), lightDir), 0.0) : 0.5;
    gl_FragColor = vec4(vec3_splat(0.35 + 0.55 * diffuse) * vec3(0.85, 0.82, 0.78) * u_baseColour.rgb * u_tint.rgb, 1.0);
}
