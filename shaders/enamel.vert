#version 300 es
// Car paint and trim. Dents push the surface in around each centre (car frame = the mesh's own
// frame) and bend the normal into the hollow.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform vec4 bruises[3];  // x, y, z, depth; depth 0: none
out vec3 v_world;
out vec3 v_normal;
out vec3 v_local;
out float v_dent;

const float REACH = 0.39;  // dents closer than this merge into one

void main() {
  vec3 p = a_position;
  float nl = length(a_normal);
  vec3 n = nl > 1e-6 ? a_normal / nl : vec3(0.0, 1.0, 0.0);
  float dent = 0.0;
  for (int i = 0; i < 3; ++i) {
    float depth = bruises[i].w;
    if (depth <= 0.0) continue;
    vec3 d = p - bruises[i].xyz;
    float r = length(d);
    if (r >= REACH) continue;
    float k = 1.0 - r / REACH;
    float bowl = k * k * (3.0 - 2.0 * k);
    p -= n * depth * bowl;
    // The hollow's wall faces its centre.
    vec3 out_dir = r > 1e-4 ? d / r : vec3(0.0);
    vec3 across = out_dir - n * dot(out_dir, n);
    n = normalize(n - across * depth * 6.0 * k * (1.0 - k) / REACH);
    dent += depth * bowl;
  }
  vec4 q = vec4(p, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 rows = mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz);
  vec3 wn = u_normal_matrix * (transpose(rows) * n);
  float wl = length(wn);
  v_normal = wl > 1e-6 ? wn / wl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_local = p;
  v_dent = dent;
  gl_Position = u_view_projection * world;
}
