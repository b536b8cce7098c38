vec2 a_position  : POSITION;
vec2 a_texcoord0 : TEXCOORD0;
vec2 v_texcoord0 : TEXCOORD0 = vec2(0.0, 0.0);
