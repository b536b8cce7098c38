vec3 a_position  : POSITION;
vec2 a_texcoord0 : TEXCOORD0;
vec2 v_texcoord0 : TEXCOORD0 = vec2(0.0, 0.0);
float v_height   : TEXCOORD1 = 0.0;
vec3 v_normal    : NORMAL = vec3(0.0, 1.0, 0.0);
