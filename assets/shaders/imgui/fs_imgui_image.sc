$input v_texcoord0

// u_imageLodEnabled: x the mip level to show, y 1 when a level was asked for (the image is then opaque).
#include <bgfx_shader.sh>

uniform vec4 u_imageLodEnabled;
SAMPLER2D(s_tex, 0);

void main()
{
    vec3 color = texture2DLod(s_tex, v_texcoord0, u_imageLodEnabled.x).xyz;
    float alpha = 0.2 + 0.8 * u_imageLodEnabled.y;
    gl_FragColor = vec4(color, alpha);
}
