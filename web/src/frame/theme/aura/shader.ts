// The aura's picture: warped value noise lighting seven slow drifting fields, shown where the side
// columns, the chrome and the floor let light through and drained toward the bottom.

export const VERTEX_SHADER = `
attribute vec2 a_pos;
void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }
`;

// Seven light fields: centre, amplitude, period (s), phase, radius.
export const FIELDS: ReadonlyArray<{ centre: [number, number]; amp: [number, number]; period: number; phase: number; radius: number }> = [
  { centre: [0.02, 0.2], amp: [0.07, 0.16], period: 61, phase: 0.0, radius: 0.46 },
  { centre: [0.15, 0.6], amp: [0.09, 0.18], period: 47, phase: 2.1, radius: 0.42 },
  { centre: [0.04, 0.8], amp: [0.07, 0.11], period: 71, phase: 4.0, radius: 0.46 },
  { centre: [0.98, 0.06], amp: [0.05, 0.12], period: 53, phase: 1.0, radius: 0.44 },
  { centre: [0.97, 0.58], amp: [0.05, 0.17], period: 67, phase: 3.3, radius: 0.44 },
  { centre: [0.62, -0.06], amp: [0.26, 0.06], period: 43, phase: 5.2, radius: 0.48 },
  { centre: [0.9, 0.34], amp: [0.07, 0.12], period: 59, phase: 0.7, radius: 0.44 },
];

const f = (n: number) => (Number.isInteger(n) ? n.toFixed(1) : String(n));
const fieldLines = FIELDS.map(
  (l) =>
    `  s += field(w, vec2(${f(l.centre[0])}, ${f(l.centre[1])}), vec2(${f(l.amp[0])}, ${f(l.amp[1])}), ${f(l.period)}, ${f(l.phase)}, ${f(l.radius)});`,
).join("\n");

export const FRAGMENT_SHADER = `
precision highp float;
uniform vec2 u_res;      // canvas pixels
uniform vec2 u_css;      // the body's CSS size
uniform float u_time;    // seconds
uniform vec3 u_c1;
uniform vec3 u_c2;
uniform vec3 u_c3;
uniform vec2 u_left[7];
uniform vec2 u_right[7];
uniform vec2 u_top[4];
uniform vec2 u_drain[3];
uniform float u_floor;
uniform float u_stage;   // the stage's CSS height, for the drain

const float TAU = 6.28318530718;
float aspect;

float hash12(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float a = hash12(i);
  float b = hash12(i + vec2(1.0, 0.0));
  float c = hash12(i + vec2(0.0, 1.0));
  float d = hash12(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p) {
  float v = 0.0;
  float amp = 0.5;
  for (int i = 0; i < 3; i++) {
    v += amp * noise(p);
    p = p * 2.03 + vec2(17.1, 9.7);
    amp *= 0.5;
  }
  return v;
}

float field(vec2 w, vec2 centre, vec2 amp, float period, float phase, float radius) {
  float om = TAU * u_time / period + phase;
  vec2 c = centre + amp * vec2(sin(om), cos(1.31 * om + 1.7));
  c.x *= aspect;
  vec2 d = (w - c) / radius;
  return exp(-dot(d, d));
}

float profile7(vec2 pts[7], float x) {
  float v = pts[0].y;
  if (x <= pts[0].x) return v;
  for (int i = 1; i < 7; i++) {
    vec2 a = pts[i - 1];
    vec2 b = pts[i];
    if (x <= b.x) return b.x <= a.x ? b.y : mix(a.y, b.y, (x - a.x) / (b.x - a.x));
  }
  return pts[6].y;
}

float profile4(vec2 pts[4], float x) {
  if (x <= pts[0].x) return pts[0].y;
  for (int i = 1; i < 4; i++) {
    vec2 a = pts[i - 1];
    vec2 b = pts[i];
    if (x <= b.x) return b.x <= a.x ? b.y : mix(a.y, b.y, (x - a.x) / (b.x - a.x));
  }
  return pts[3].y;
}

float profile3(vec2 pts[3], float x) {
  if (x <= pts[0].x) return pts[0].y;
  for (int i = 1; i < 3; i++) {
    vec2 a = pts[i - 1];
    vec2 b = pts[i];
    if (x <= b.x) return b.x <= a.x ? b.y : mix(a.y, b.y, (x - a.x) / (b.x - a.x));
  }
  return pts[2].y;
}

void main() {
  aspect = u_res.x / max(u_res.y, 1.0);
  vec2 uv = vec2(gl_FragCoord.x / u_res.x, 1.0 - gl_FragCoord.y / u_res.y);
  vec2 p = vec2(uv.x * aspect, uv.y);
  float t = u_time;

  vec2 q = vec2(fbm(p + vec2(0.0, 0.026 * t)), fbm(p + vec2(6.2, 3.1) - vec2(0.021 * t, 0.0)));
  vec2 r = vec2(fbm(p + 2.0 * q + vec2(1.7, 9.2) + 0.017 * t), fbm(p + 2.0 * q + vec2(8.3, 2.8) - 0.013 * t));
  vec2 w = p + r - 0.5;

  float s = 0.0;
${fieldLines}

  vec3 col = mix(u_c1, u_c2, smoothstep(0.30, 0.68, r.x));
  col = mix(col, u_c3, smoothstep(0.42, 0.78, r.y) * 0.9);
  float wisp = 0.55 + 0.95 * fbm(1.5 * p + 2.5 * r + vec2(3.0, 0.02 * t));
  float breath = 1.0 + 0.07 * sin(TAU * t / 19.0);
  float alpha = clamp(1.0 - exp(-1.7 * s * wisp * breath), 0.0, 1.0);

  vec2 css = uv * u_css;
  float left = profile7(u_left, css.x);
  float right = profile7(u_right, u_css.x - css.x);
  float top = profile4(u_top, css.y);
  float lit = 1.0 - (1.0 - left) * (1.0 - right) * (1.0 - top) * (1.0 - u_floor);
  float drain = profile3(u_drain, uv.y * u_stage);
  alpha *= lit * drain;

  vec2 fc = gl_FragCoord.xy;
  vec3 dither = vec3(
    hash12(fc + 0.13) + hash12(fc + 7.31) - 1.0,
    hash12(fc + 3.71) + hash12(fc + 11.9) - 1.0,
    hash12(fc + 5.17) + hash12(fc + 19.3) - 1.0) / 255.0;
  gl_FragColor = vec4(clamp(col * alpha + dither, 0.0, alpha), alpha);
}
`;
