vec2 a_position  : POSITION;
vec2 v_ndc       : TEXCOORD0 = vec2(0.0, 0.0);
