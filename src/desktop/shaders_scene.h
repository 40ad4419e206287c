#pragma once
// GLSL of the 3D pass: lit items (instanced), their outline shell, the shadow depth pass, the
// background gradient and particle sprites.
namespace quorbit::desktop::shaders {

// The one version line per target: GLSL 3.30 core on the desktop, GLSL ES 3.00 on WebGL 2 (with
// the precision ES asks for; the sources use nothing the two do not share).
#ifdef __EMSCRIPTEN__
inline constexpr const char* kVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
#else
inline constexpr const char* kVersion = "#version 330 core\n";
#endif

// Shared by every program (after the version and the variant's switches): colour helpers and
// the filmic curve.
inline constexpr const char* kCommon = R"(
#ifndef DISPLAY_OUT
#define DISPLAY_OUT 0
#endif
vec3 ToLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 Filmic(vec3 x) {
  // A fitted ACES curve: gentle shoulder so saturated colours keep their hue.
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
vec3 ToDisplay(vec3 linear) { return pow(Filmic(linear), vec3(1.0 / 2.2)); }
// Gloss (x), outline flag (y) and shadow flag (z) from the packed material value.
vec3 Material(float value) {
  float flags = floor(value * 0.5);
  return vec3(value - 2.0 * flags, mod(flags, 2.0), floor(flags * 0.5));
}
)";

// Each instance's placement, shared by every instanced vertex shader: three rows of its model
// matrix, and the scale its normals take (w: the packed material).
inline constexpr const char* kInstancePlacement = R"(
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
layout(location = 6) in vec4 iNormalScale;
vec3 Placed(vec3 position) {
  vec4 p = vec4(position, 1.0);
  return vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
}
// A normal or an outline direction, scaled as the instance's normals are and turned with it.
vec3 PlacedNormal(vec3 normal) {
  vec3 n = normal * iNormalScale.xyz;
  return vec3(dot(iRow0.xyz, n), dot(iRow1.xyz, n), dot(iRow2.xyz, n));
}
)";

// Few interpolated values on purpose: a software rasteriser pays for each one per triangle.
inline constexpr const char* kItemVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aOutline;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
flat out vec4 vColor;
flat out vec2 vParams;
#if SHADOW_MODE != 0
out vec3 vLightPoint;  // light space, unbiased: orthographic, so it interpolates exactly
#endif
void main() {
  vec3 world = Placed(aPosition);
  vWorld = world;
#if SHADOW_MODE != 0
  vLightPoint = LightPoint(world);
#endif
  vNormal = PlacedNormal(aNormal);
  vColor = iColor;
  vParams = Material(iNormalScale.w).xy;
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// The item lighting, shared by the per-pixel path and the per-vertex one of tiny items.
inline constexpr const char* kItemLighting = R"(
uniform vec3 uCameraPosition;
uniform vec3 uLightDirection;  // the way the light travels, unit length
uniform vec3 uLightColor;
uniform float uAmbient;
uniform vec3 uSky;
uniform vec3 uGround;
// The item's own colour, linear and a little more saturated.
vec3 ItemBase(vec3 srgb) {
  vec3 base = ToLinear(srgb);
  float luma = dot(base, vec3(0.2126, 0.7152, 0.0722));
  return max(mix(vec3(luma), base, 1.18), vec3(0.0));
}
// Lit colour of a point with unit normal n seen along unit v; params: gloss, outlined. In two
// parts: what a shadow leaves (ambient, wrapped light, rim) and what it takes away (the direct
// light and the highlight), so the colour is lit + shadowed * shadow.
void ShadeParts(vec3 n, vec3 v, vec3 base, vec2 params, out vec3 lit, out vec3 shadowed) {
  vec3 l = -uLightDirection;
  float ndl = dot(n, l);
  vec3 ambient = uAmbient * mix(uGround, uSky, 0.5 + 0.5 * n.y);
  float wrap = clamp((ndl + 0.4) / 1.4, 0.0, 1.0);

  float gloss = params.x;
  vec3 h = normalize(l + v);
  float power = mix(10.0, 110.0, gloss);
  float highlight = pow(max(dot(n, h), 0.0), power) * (0.03 + 0.55 * gloss) * (power + 8.0) / 40.0;

  float facing = max(dot(n, v), 0.0);
  float edge = (1.0 - facing) * (1.0 - facing);
  float rim = edge * edge * (params.y > 0.5 ? 0.45 : 0.15);
  vec3 rimColor = mix(vec3(1.0), base, 0.35) * uLightColor;

  lit = base * (ambient + uLightColor * (wrap * wrap * 0.22)) + rim * rimColor;
  shadowed = (base * (max(ndl, 0.0) * 0.8) + highlight) * uLightColor;
}
vec3 Shade(vec3 n, vec3 v, vec3 base, vec2 params, float shadow) {
  vec3 lit, shadowed;
  ShadeParts(n, v, base, params, lit, shadowed);
  return lit + shadowed * shadow;
}
)";

// The shadow lookup, shared by the per-pixel path and the tiny items' one.
// SHADOW_MODE: 0 none, 1 hard, 2 soft.
inline constexpr const char* kShadowLookup = R"(
uniform mat4 uLightViewProj;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
// The depth bias for a surface turned ndl to the light: more where the light grazes it.
float ShadowBias(float ndl) { return mix(0.0035, 0.0008, clamp(ndl, 0.0, 1.0)); }
// The light-space point (0..1 across the map), biased; how much light reaches it.
float ShadowAt(vec3 p) {
#if SHADOW_MODE == 0
  return 1.0;
#else
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
#if SHADOW_MODE == 1
  return texture(uShadowMap, p);
#else
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel * 1.3, p.z));
  return sum / 9.0;
#endif
#endif
}
// A world point in light space (0..1 across the map), unbiased.
vec3 LightPoint(vec3 world) {
  vec4 lp = uLightViewProj * vec4(world, 1.0);
  return lp.xyz / lp.w * 0.5 + 0.5;
}
// The same, biased for a surface turned ndl to the light.
vec3 LightSpace(vec3 world, float ndl) { return LightPoint(world) - vec3(0.0, 0.0, ShadowBias(ndl)); }
)";

inline constexpr const char* kItemFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
flat in vec4 vColor;
flat in vec2 vParams;
#if SHADOW_MODE != 0
in vec3 vLightPoint;
#endif
out vec4 fragColor;

float Shadow(float ndl) {
#if SHADOW_MODE == 0
  return 1.0;
#else
  return ShadowAt(vLightPoint - vec3(0.0, 0.0, ShadowBias(ndl)));
#endif
}

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(uCameraPosition - vWorld);
  vec3 color = Shade(n, v, ItemBase(vColor.rgb), vParams, Shadow(dot(n, -uLightDirection)));
  fragColor = vec4(DISPLAY_OUT == 1 ? ToDisplay(color) : color, vColor.a);
}
)";

// Tiny items, lit at their vertices: a few dozen pixels show no per-pixel light, and a software
// rasteriser sets up one colour per triangle much faster than a normal and a position. Under
// shadows the light comes in two parts, what a shadow leaves and what it takes away, with the
// point in light space: only the shadow lookup runs for each pixel, so a shadow edge stays sharp
// across a triangle (a shadow taken at the vertices would show as blotches). The light-space
// projection is orthographic, so the interpolated point is the pixel's own.
inline constexpr const char* kTinyItemVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
#if SHADOW_MODE == 0
out vec4 vColor;
#else
out vec4 vLit;
out vec3 vShadowed;
out vec3 vLightSpace;
#endif
void main() {
  vec3 world = Placed(aPosition);
  vec3 n = normalize(PlacedNormal(aNormal));
  vec3 base = ItemBase(iColor.rgb);
  vec2 params = Material(iNormalScale.w).xy;
  vec3 v = normalize(uCameraPosition - world);
#if SHADOW_MODE == 0
  vec3 color = Shade(n, v, base, params, 1.0);
  vColor = vec4(DISPLAY_OUT == 1 ? ToDisplay(color) : color, iColor.a);
#else
  vec3 lit, shadowed;
  ShadeParts(n, v, base, params, lit, shadowed);
  vLit = vec4(lit, iColor.a);
  vShadowed = shadowed;
  vLightSpace = LightSpace(world, dot(n, -uLightDirection));
#endif
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

inline constexpr const char* kTinyItemFragment = R"(
#if SHADOW_MODE == 0
in vec4 vColor;
#else
in vec4 vLit;
in vec3 vShadowed;
in vec3 vLightSpace;
#endif
out vec4 fragColor;
void main() {
#if SHADOW_MODE == 0
  fragColor = vColor;
#else
  vec3 color = vLit.rgb + vShadowed * ShadowAt(vLightSpace);
  fragColor = vec4(DISPLAY_OUT == 1 ? ToDisplay(color) : color, vLit.a);
#endif
}
)";

inline constexpr const char* kOutlineVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec3 aOutline;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec2 uViewport;
uniform float uWidth;  // pixels
flat out vec4 vColor;
void main() {
  vec3 n = PlacedNormal(aOutline);
  vec4 clip = uViewProj * vec4(Placed(aPosition), 1.0);
  vec4 clipN = uViewProj * vec4(n, 0.0);
  vec2 dir = clipN.xy;
  float len = length(dir);
  dir = len > 1e-6 ? dir / len : vec2(0.0);
  clip.xy += dir * uWidth * 2.0 / uViewport * clip.w;
  gl_Position = clip;
  // One colour for the whole shell, worked out here rather than for every pixel.
  vec3 c = ToLinear(iColor.rgb) * 0.16 + vec3(0.004, 0.004, 0.008);
  vColor = vec4(DISPLAY_OUT == 1 ? ToDisplay(c) : c, 1.0);
}
)";

inline constexpr const char* kOutlineFragment = R"(
flat in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uLightViewProj;
void main() {
  if (Material(iNormalScale.w).z < 0.5) { gl_Position = vec4(0.0, 0.0, -2.0, 1.0); return; }
  gl_Position = uLightViewProj * vec4(Placed(aPosition), 1.0);
}
)";

// Depth only, seen from the camera: puts back the depth of the kept stage picture.
inline constexpr const char* kCameraDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProj;
void main() {
  gl_Position = uViewProj * vec4(Placed(aPosition), 1.0);
}
)";

inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// A full-screen triangle from the vertex id; no buffers needed.
inline constexpr const char* kFullscreenVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

inline constexpr const char* kBackgroundFragment = R"(
in vec2 vUv;
uniform vec3 uTop;
uniform vec3 uBottom;
out vec4 fragColor;
void main() {
  vec3 c = mix(uBottom, uTop, smoothstep(0.0, 1.0, vUv.y));
  float d = length(vUv - vec2(0.5, 0.55));
  c *= 1.0 - 0.18 * d * d;
  fragColor = vec4(DISPLAY_OUT == 1 ? pow(c, vec3(1.0 / 2.2)) : c, 1.0);
}
)";

inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec4 iPositionSize;
layout(location = 1) in vec4 iColor;
uniform mat4 uView;
uniform mat4 uProjection;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
  vec4 viewPos = uView * vec4(iPositionSize.xyz, 1.0);
  viewPos.xy += corner * iPositionSize.w;
  gl_Position = uProjection * viewPos;
  vCorner = corner;
  vColor = iColor;
}
)";

inline constexpr const char* kParticleFragment = R"(
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  if (r > 1.0) discard;
  float core = smoothstep(1.0, 0.0, r);
  vec3 c = ToLinear(vColor.rgb) * (1.2 + 2.5 * core * core);
  fragColor = vec4(DISPLAY_OUT == 1 ? ToDisplay(c) : c, vColor.a * core);
}
)";

}  // namespace quorbit::desktop::shaders
