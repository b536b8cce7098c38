vec2 a_position  : POSITION;
vec3 v_ray       : TEXCOORD0 = vec3(0.0, 0.0, 1.0);
