#version 300 es
// The backdrop hills: wooded green slopes, browner up high and on steep faces, lit by the sun and
// deep in the distance haze; at night ("night") only a dim blue shape against the sky.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in float v_height;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform bool night;
out vec4 frag_color;

void main() {
  vec3 n = normalize(v_normal);
  vec3 forest = vec3(0.10, 0.17, 0.08);
  vec3 bare = vec3(0.28, 0.25, 0.17);
  float steep = 1.0 - smoothstep(0.75, 0.95, n.y);
  vec3 base = mix(forest, bare, clamp(steep + smoothstep(120.0, 240.0, v_height) * 0.5, 0.0, 1.0));
  float nl = max(dot(n, u_sun_direction), 0.0);
  vec3 color = base * (u_ambient + u_sun_color * nl);
  if (night) color = mix(color, vec3(0.01, 0.015, 0.035), 0.6);
  if (u_fog.w > 0.0) {
    // The hills stand far out: the haze takes most of them, but leaves their shape.
    float f = (1.0 - exp(-u_fog.w * length(v_world - u_camera_position))) * 0.85;
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(sqrt(max(color, vec3(0.0))), 1.0);
}
