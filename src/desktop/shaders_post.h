#pragma once
// GLSL of the full-screen effects: ambient occlusion from depth, the quarter-size split into the
// depth-of-field blur and the bright part, the bloom's smaller levels, and the final composite
// that tone-maps for the display. A software rasteriser pays a fixed price for every pass, so
// the chain has few of them and each does what it can.
namespace quorbit::desktop::shaders {

// How the effects read the 3D pass. SCENE_SAMPLES 0: single-sampled colour and depth textures;
// otherwise the multisampled targets themselves, which saves a full-size resolve pass: a pixel's
// colour is the mean of its samples, its depth that of sample 0.
inline constexpr const char* kSceneRead = R"(
uniform vec2 uSceneSize;  // pixels
#if SCENE_SAMPLES == 0
uniform sampler2D uScene;
uniform sampler2D uDepth;
#else
uniform sampler2DMS uScene;
uniform sampler2DMS uDepth;
#endif
ivec2 ScenePixel(vec2 uv) { return clamp(ivec2(uv * uSceneSize), ivec2(0), ivec2(uSceneSize) - 1); }
float SceneDepth(vec2 uv) {
#if SCENE_SAMPLES == 0
  return texture(uDepth, uv).r;
#else
  return texelFetch(uDepth, ScenePixel(uv), 0).r;
#endif
}
vec3 SceneColor(ivec2 p) {
#if SCENE_SAMPLES == 0
  return texelFetch(uScene, p, 0).rgb;
#else
  vec3 c = texelFetch(uScene, p, 0).rgb;
  for (int i = 1; i < SCENE_SAMPLES; ++i) c += texelFetch(uScene, p, i).rgb;
  return c / float(SCENE_SAMPLES);
#endif
}
)";

inline constexpr const char* kAmbientOcclusionFragment = R"(
in vec2 vUv;
uniform mat4 uProjection;
uniform mat4 uInverseProjection;
uniform vec4 uPerspective;  // a symmetric perspective's terms: [0][0], [1][1], [2][2], [3][2]
uniform vec2 uTexel;        // of the depth texture
out vec4 fragColor;
// Drawn at half size; the split smooths it as it reads it. A symmetric perspective (the game's
// camera) takes a few products per tap where a general projection takes a matrix.

#if PERSPECTIVE == 1
float ViewZ(vec2 uv) { return -uPerspective.w / (SceneDepth(uv) * 2.0 - 1.0 + uPerspective.z); }
vec3 ViewPosition(vec2 uv) {
  float z = ViewZ(uv);
  return vec3((uv * 2.0 - 1.0) * -z / uPerspective.xy, z);
}
vec2 ScreenUv(vec3 s) { return s.xy * uPerspective.xy / -s.z * 0.5 + 0.5; }
#else
vec3 ViewPosition(vec2 uv) {
  vec4 p = uInverseProjection * vec4(uv * 2.0 - 1.0, SceneDepth(uv) * 2.0 - 1.0, 1.0);
  return p.xyz / p.w;
}
float ViewZ(vec2 uv) { return ViewPosition(uv).z; }
vec2 ScreenUv(vec3 s) {
  vec4 c = uProjection * vec4(s, 1.0);
  return c.xy / c.w * 0.5 + 0.5;
}
#endif

void main() {
  float d = SceneDepth(vUv);
  if (d >= 1.0) { fragColor = vec4(1.0); return; }
  vec3 p = ViewPosition(vUv);
  // The flatter of the two one-sided differences on each axis, so edges do not bend normals.
  vec3 pr = ViewPosition(vUv + vec2(uTexel.x, 0.0)) - p;
  vec3 pl = p - ViewPosition(vUv - vec2(uTexel.x, 0.0));
  vec3 pu = ViewPosition(vUv + vec2(0.0, uTexel.y)) - p;
  vec3 pd = p - ViewPosition(vUv - vec2(0.0, uTexel.y));
  vec3 px = abs(pr.z) < abs(pl.z) ? pr : pl;
  vec3 py = abs(pu.z) < abs(pd.z) ? pu : pd;
  vec3 n = normalize(cross(px, py));
  // Interleaved gradient noise turns the small kernel per pixel; the split's blur smooths it.
  float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  float angle = noise * 6.2831853;
  vec3 rvec = vec3(cos(angle), sin(angle), 0.0);
  vec3 t = normalize(rvec - n * dot(rvec, n));
  mat3 tbn = mat3(t, cross(n, t), n);
  float radius = clamp(-p.z * 0.06, 0.05, 1.2);
  const vec3 kernel[8] = vec3[8](
    vec3(0.53, 0.10, 0.32), vec3(-0.41, 0.33, 0.18), vec3(0.12, -0.58, 0.45), vec3(-0.23, -0.26, 0.12),
    vec3(0.70, 0.45, 0.52), vec3(-0.66, -0.22, 0.70), vec3(0.05, 0.81, 0.35), vec3(-0.15, 0.02, 0.92));
  float occlusion = 0.0;
  for (int i = 0; i < 8; ++i) {
    vec3 s = p + tbn * kernel[i] * radius;
    float sceneZ = ViewZ(ScreenUv(s));
    float range = smoothstep(0.0, 1.0, radius / max(abs(p.z - sceneZ), 1e-4));
    occlusion += (sceneZ >= s.z + 0.1 * radius ? 1.0 : 0.0) * range;
  }
  float ao = 1.0 - occlusion / 8.0;
  fragColor = vec4(pow(ao, 1.6));
}
)";

// The picture at a quarter of its size in both directions: out 0 plain (the depth-of-field
// blur) with the occlusion in alpha, out 1 only its bright part (the bloom's start). Four
// filtered taps, each in the middle of a 2 x 2 block, average the 4 x 4 pixels under a quarter
// pixel; the same four on the half-size occlusion average its 2 x 2 texels and their ring, which
// smooths its per-pixel noise away.
inline constexpr const char* kSplitFragment = R"(
in vec2 vUv;
uniform sampler2D uOcclusion;
uniform vec2 uOcclusionTexel;  // of the half-size occlusion
uniform float uThreshold;
layout(location = 0) out vec4 plainColor;
layout(location = 1) out vec4 brightColor;
void main() {
#if SCENE_SAMPLES == 0
  vec2 t = 1.0 / uSceneSize;
  vec3 c = texture(uScene, vUv + vec2(-t.x, -t.y)).rgb;
  c += texture(uScene, vUv + vec2(t.x, -t.y)).rgb;
  c += texture(uScene, vUv + vec2(-t.x, t.y)).rgb;
  c += texture(uScene, vUv + vec2(t.x, t.y)).rgb;
  c = min(c * 0.25, vec3(64.0));
#else
  // No filtering on a multisampled target: sample 0 of each of the 16 pixels is blur enough.
  ivec2 base = ivec2(floor(vUv * uSceneSize - 2.0));
  ivec2 last = ivec2(uSceneSize) - 1;
  vec3 c = vec3(0.0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) c += texelFetch(uScene, clamp(base + ivec2(x, y), ivec2(0), last), 0).rgb;
  c = min(c / 16.0, vec3(64.0));
#endif
  float ao = 1.0;
  if (AMBIENT_OCCLUSION == 1) {
    vec2 t = uOcclusionTexel;
    ao = 0.25 * (texture(uOcclusion, vUv + vec2(-t.x, -t.y)).r + texture(uOcclusion, vUv + vec2(t.x, -t.y)).r +
                 texture(uOcclusion, vUv + vec2(-t.x, t.y)).r + texture(uOcclusion, vUv + vec2(t.x, t.y)).r);
  }
  plainColor = vec4(c, ao);
  float b = max(c.r, max(c.g, c.b));
  float knee = uThreshold * 0.5;
  float soft = clamp(b - uThreshold + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee + 1e-4);
  brightColor = vec4(c * max(soft, b - uThreshold) / max(b, 1e-4), 1.0);
}
)";

// The last step at quarter size: out 0 the depth-of-field blur softened once more (the occlusion
// kept as it is in alpha), out 1 the bloom: its bright part plus each smaller level read through
// a tent, which a chain of upsampling passes would do one pass per level.
inline constexpr const char* kFinishFragment = R"(
in vec2 vUv;
uniform sampler2D uPlain;
uniform sampler2D uBright;
uniform sampler2D uWide;       // the bloom's smaller levels, side by side in one target
uniform vec4 uWideRect[3];     // each level's corner and size there, in its pixels
uniform vec2 uWideSize;        // of that target
uniform vec2 uTexel;           // of the quarter-size picture
layout(location = 0) out vec4 blurColor;
layout(location = 1) out vec4 bloomColor;

// Level i at `uv` across its own rectangle, clamped to it as a texture of its own would be.
vec3 Wide(int i, vec2 uv) {
  vec4 r = uWideRect[i];
  return texture(uWide, (r.xy + clamp(uv * r.zw, vec2(0.5), r.zw - 0.5)) / uWideSize).rgb;
}

vec3 Tent(int i, float reach) {
  vec2 h = 0.5 * reach / uWideRect[i].zw;
  vec3 c = Wide(i, vUv + vec2(-h.x * 2.0, 0.0));
  c += Wide(i, vUv + vec2(-h.x, h.y)) * 2.0;
  c += Wide(i, vUv + vec2(0.0, h.y * 2.0));
  c += Wide(i, vUv + vec2(h.x, h.y)) * 2.0;
  c += Wide(i, vUv + vec2(h.x * 2.0, 0.0));
  c += Wide(i, vUv + vec2(h.x, -h.y)) * 2.0;
  c += Wide(i, vUv + vec2(0.0, -h.y * 2.0));
  c += Wide(i, vUv + vec2(-h.x, -h.y)) * 2.0;
  return c / 12.0;
}

void main() {
  vec2 h = uTexel * 0.5;
  vec3 c = texture(uPlain, vUv + vec2(-h.x, -h.y)).rgb;
  c += texture(uPlain, vUv + vec2(h.x, -h.y)).rgb;
  c += texture(uPlain, vUv + vec2(-h.x, h.y)).rgb;
  c += texture(uPlain, vUv + vec2(h.x, h.y)).rgb;
  blurColor = vec4(c * 0.25, texture(uPlain, vUv).a);
  vec3 bloom = vec3(0.0);
  if (BLOOM == 1) {
    // The deeper levels reach further, as they would after one upsampling pass more each.
    bloom = texture(uBright, vUv).rgb + Tent(0, 1.0) + Tent(1, 1.25) + Tent(2, 1.5);
  }
  bloomColor = vec4(bloom, 1.0);
}
)";

// A deeper bloom level straight from the quarter-size bright part, where a chain of halvings
// would be one pass each: a tent over `uTaps` x `uTaps` filtered taps two source texels apart,
// each the mean of a 2 x 2 block, which spreads about as far as the chain does.
inline constexpr const char* kWideLevelFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uTexel;  // of the source
uniform int uTaps;
out vec4 fragColor;
void main() {
  vec3 c = vec3(0.0);
  float total = 0.0;
  float mid = float(uTaps - 1) * 0.5;
  for (int y = 0; y < uTaps; ++y)
    for (int x = 0; x < uTaps; ++x) {
      vec2 d = vec2(x, y) - mid;
      float w = (mid + 1.0 - abs(d.x)) * (mid + 1.0 - abs(d.y));
      c += texture(uSource, vUv + d * 2.0 * uTexel).rgb * w;
      total += w;
    }
  fragColor = vec4(min(c / total, vec3(64.0)), 1.0);
}
)";

// Dual-filter downsample; with uThreshold > 0 it also keeps only the bright part (bloom).
inline constexpr const char* kDownsampleFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uTexel;      // of the source
uniform float uThreshold;
out vec4 fragColor;
vec3 Bright(vec3 c) {
  if (uThreshold <= 0.0) return c;
  float b = max(c.r, max(c.g, c.b));
  float knee = uThreshold * 0.5;
  float soft = clamp(b - uThreshold + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee + 1e-4);
  return c * max(soft, b - uThreshold) / max(b, 1e-4);
}
void main() {
  vec2 h = uTexel * 0.5;
  vec3 c = texture(uSource, vUv).rgb * 4.0;
  c += texture(uSource, vUv + vec2(-h.x, -h.y)).rgb;
  c += texture(uSource, vUv + vec2(h.x, -h.y)).rgb;
  c += texture(uSource, vUv + vec2(-h.x, h.y)).rgb;
  c += texture(uSource, vUv + vec2(h.x, h.y)).rgb;
  fragColor = vec4(Bright(min(c / 8.0, vec3(64.0))), 1.0);
}
)";

inline constexpr const char* kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uBloom;
uniform sampler2D uBlur;   // the depth-of-field blur, the occlusion in alpha
uniform float uNear;
uniform float uFar;
uniform float uFocus;      // view distance kept sharp
uniform float uAspect;
uniform float uLensShift;  // the chromatic shift's strength
out vec4 fragColor;

// The filmic curve, then the display's 1/2.2 gamma from square roots: y^(1/4), y^(1/2) and y
// fitted to y^(1/2.2) within half a step of 8 bits. pow costs a logarithm and an exponential per
// channel on a software rasteriser, and this pass runs for every pixel.
vec3 DisplayCurve(vec3 linear) {
  vec3 y = Filmic(linear);
  vec3 s = sqrt(y);
  return 0.069906 * sqrt(s) + 1.007811 * s - 0.079652 * y;
}

float ViewDistance(float d) {
  float z = d * 2.0 - 1.0;
  return 2.0 * uNear * uFar / (uFar + uNear - z * (uFar - uNear));
}

void main() {
  vec2 fromCentre = vUv - 0.5;
  vec3 color;
  if (CHROMATIC == 1) {
    // Like a lens: nothing at the centre, growing with the square of the distance to about two
    // pixels of fringe in the corners; half of each channel stays in place, so a thin bright
    // rim never splits into coloured lines.
    vec2 shift = fromCentre * dot(fromCentre, fromCentre) * uLensShift;
#if SCENE_SAMPLES == 0
    vec3 sharp = texture(uScene, vUv).rgb;
    color = vec3(mix(sharp.r, texture(uScene, vUv - shift).r, 0.6), sharp.g, mix(sharp.b, texture(uScene, vUv + shift).b, 0.6));
#else
    // Whole pixels apart on a multisampled target: none in the middle, one or two outside.
    ivec2 pixel = ScenePixel(vUv);
    ivec2 offset = ivec2(round(shift * uSceneSize));
    ivec2 last = ivec2(uSceneSize) - 1;
    vec3 sharp = SceneColor(pixel);
    float red = SceneColor(clamp(pixel - offset, ivec2(0), last)).r;
    float blue = SceneColor(clamp(pixel + offset, ivec2(0), last)).b;
    color = vec3(mix(sharp.r, red, 0.6), sharp.g, mix(sharp.b, blue, 0.6));
#endif
  } else {
    color = SceneColor(ScenePixel(vUv));
  }
  vec4 soft = vec4(0.0, 0.0, 0.0, 1.0);
  if (DEPTH_OF_FIELD == 1 || AMBIENT_OCCLUSION == 1) soft = texture(uBlur, vUv);
  if (DEPTH_OF_FIELD == 1) {
    float dist = ViewDistance(SceneDepth(vUv));
    // A wide sharp band around the heap; only what lies well behind it (or right at the lens)
    // goes soft.
    float rel = (dist - uFocus) / max(uFocus, 1e-3);
    float coc = rel > 0.0 ? smoothstep(0.3, 0.9, rel) : smoothstep(0.5, 0.8, -rel);
    color = mix(color, soft.rgb, coc);
  }
  if (AMBIENT_OCCLUSION == 1) color *= mix(1.0, soft.a, 0.85);
  if (BLOOM == 1) color += texture(uBloom, vUv).rgb * 0.22;
  vec3 display = DisplayCurve(color);
  if (VIGNETTE == 1) {
    vec2 v = fromCentre * vec2(uAspect, 1.0) / max(uAspect, 1.0);
    float d = length(v) * 1.35;
    display *= mix(1.0, smoothstep(1.1, 0.35, d), 0.45);
  }
  float dither = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
  fragColor = vec4(display + dither / 255.0, 1.0);
}
)";

}  // namespace quorbit::desktop::shaders
