/*
 * Draws the whole UI with one vertex stage and one fragment stage. The vertex stage passes pixel
 * distances from the element's centre and its shape on to the fragment stage, which turns them
 * into coverage with signed distance functions, negative inside. PICTURE_KIND picks the branch
 * when the shader is compiled: either flat boxes and glyphs, or pictures stacked back to front by
 * Over, with Fill giving each layer's antialiased edge. Neither string carries a #version line or
 * defines PICTURE_KIND, so both must be put in front of the source before it is compiled.
 */
#pragma once
// GLSL of the UI: rounded rectangles with soft shadows, glyphs from the font atlas, and the
// built-in pictures drawn procedurally (resolution independent, nothing to load).
namespace quorbit::desktop::shaders {

// Pixels become clip space by dividing by uScreen and stretching 0..1 to -1..1: on a 1280 pixel
// wide screen x = 640 lands at 0 and x = 1280 at 1. Y is not flipped, because the origin is
// already at the bottom. The mode travels as a float attribute, so adding 0.5 before the int cast
// rounds it, and 1.9999 still selects 2. It is passed on flat because integers cannot be
// interpolated. The attribute locations must agree with the vertex layout set up by the drawing
// code, as nothing here looks them up by name.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;   // pixels, origin bottom-left
layout(location = 1) in vec2 aUv;         // atlas pixels for glyphs
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;      // pixels from the element's centre
layout(location = 4) in vec4 aShape;      // half width, half height, corner radius, softness
layout(location = 5) in float aMode;      // 0 rectangle, 1 glyph, 2+ picture
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vShape;
flat out int vMode;
void main() {
  vUv = aUv;
  vColor = aColor;
  vLocal = aLocal;
  vShape = aShape;
  vMode = int(aMode + 0.5);
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Pictures work in units of the shorter half side, so a 40 by 20 half size gives unit 20 and aa
// 0.05. main must set aa before PictureOfKind, since Fill divides by it. Covers divide by both
// half sides instead and stretch to fill the element; their index is vMode - 102, so mode 107 is
// cover 5, with dots (5 % 4 = 1) and a circle emblem ((1 + 5) % 6 = 0). Half sizes are held to at
// least 0.5 so these divisions never meet zero. Over keeps colour unpremultiplied and skips its
// division when the alpha is zero, so blending must expect straight alpha.
inline constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vShape;
flat in int vMode;
uniform sampler2D uAtlas;
uniform vec2 uAtlasSize;
uniform float uTime;
out vec4 fragColor;

float aa;  // one pixel in picture units

float RoundBox(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float Fill(float d) { return clamp(0.5 - d / aa, 0.0, 1.0); }
vec4 Over(vec4 under, vec3 c, float a) {
  float outA = a + under.a * (1.0 - a);
  vec3 rgb = outA > 0.0 ? (c * a + under.rgb * under.a * (1.0 - a)) / outA : c;
  return vec4(rgb, outA);
}
vec3 Hsv(float h, float s, float v) {
  vec3 k = clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
  return v * mix(vec3(1.0), k, s);
}
mat2 Rot(float a) { float c = cos(a), s = sin(a); return mat2(c, s, -s, c); }
float Circle(vec2 p, float r) { return length(p) - r; }
float Segment(vec2 p, vec2 a, vec2 b, float r) {
  vec2 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h) - r;
}
float Star5(vec2 p, float r, float rf) {
  const vec2 k1 = vec2(0.809016994375, -0.587785252292);
  const vec2 k2 = vec2(-k1.x, k1.y);
  p.x = abs(p.x);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= r;
  vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0, 1);
  float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
float Heart(vec2 p) {
  p.y += 0.55;
  p *= 1.0 / 1.15;
  p.x = abs(p.x);
  if (p.y + p.x > 1.0) return (sqrt(dot(p - vec2(0.25, 0.75), p - vec2(0.25, 0.75))) - sqrt(2.0) / 4.0) * 1.15;
  return sqrt(min(dot(p - vec2(0.0, 1.0), p - vec2(0.0, 1.0)),
                  dot(p - 0.5 * max(p.x + p.y, 0.0), p - 0.5 * max(p.x + p.y, 0.0)))) * sign(p.x - p.y) * 1.15;
}
float Triangle(vec2 p, float r) {
  const float k = sqrt(3.0);
  p.x = abs(p.x) - r;
  p.y = p.y + r / k;
  if (p.x + k * p.y > 0.0) p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
  p.x -= clamp(p.x, -2.0 * r, 0.0);
  return -length(p) * sign(p.y);
}
float Rhombus(vec2 p, vec2 b) {
  p = abs(p);
  float h = clamp((-2.0 * (p.x * b.x - p.y * b.y) + (b.x * b.x - b.y * b.y)) / dot(b, b), -1.0, 1.0);
  float d = length(p - 0.5 * b * vec2(1.0 - h, 1.0 + h));
  return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

vec4 StarPicture(vec2 p) {
  vec4 c = vec4(0.0);
  float d = Star5(p * 1.05 + vec2(0.0, 0.06), 0.95, 0.5);
  c = Over(c, vec3(0.85, 0.45, 0.05), Fill(d));
  vec3 fill = mix(vec3(1.0, 0.62, 0.1), vec3(1.0, 0.9, 0.35), clamp(p.y * 0.6 + 0.5, 0.0, 1.0));
  c = Over(c, fill, Fill(d + 0.1));
  c = Over(c, vec3(1.0, 0.97, 0.8), 0.55 * Fill(Circle(p - vec2(-0.2, 0.28), 0.1)));
  return c;
}

vec4 CoinPicture(vec2 p) {
  vec4 c = vec4(0.0);
  c = Over(c, vec3(0.72, 0.45, 0.05), Fill(Circle(p, 0.95)));
  vec3 face = mix(vec3(0.95, 0.68, 0.12), vec3(1.0, 0.88, 0.35), clamp(p.y * 0.5 + 0.5, 0.0, 1.0));
  c = Over(c, face, Fill(Circle(p, 0.8)));
  c = Over(c, vec3(0.85, 0.55, 0.08), Fill(abs(Circle(p, 0.66)) - 0.025));
  c = Over(c, vec3(0.82, 0.5, 0.06), Fill(Star5(p + vec2(0.0, 0.04), 0.46, 0.5)));
  c = Over(c, vec3(1.0, 0.96, 0.75), 0.5 * Fill(abs(Circle(p, 0.87)) - 0.03) * step(0.35, p.y - p.x * 0.4));
  return c;
}

vec4 HintPicture(vec2 p) {
  vec4 c = vec4(0.0);
  float glow = exp(-4.0 * max(length(p - vec2(0.0, 0.25)) - 0.5, 0.0));
  c = Over(c, vec3(1.0, 0.92, 0.5), 0.35 * glow);
  for (int i = 0; i < 5; ++i) {
    float a = 0.55 + 0.52 * float(i);
    vec2 dir = vec2(cos(a), sin(a));
    c = Over(c, vec3(1.0, 0.85, 0.3), Fill(Segment(p, vec2(0.0, 0.25) + dir * 0.72, vec2(0.0, 0.25) + dir * 0.9, 0.045)));
  }
  float bulb = min(Circle(p - vec2(0.0, 0.25), 0.52), RoundBox(p - vec2(0.0, -0.25), vec2(0.26, 0.2), 0.08));
  c = Over(c, vec3(0.95, 0.62, 0.05), Fill(bulb));
  c = Over(c, vec3(1.0, 0.85, 0.25), Fill(bulb + 0.07));
  c = Over(c, vec3(1.0, 0.98, 0.85), 0.7 * Fill(Circle(p - vec2(-0.18, 0.42), 0.12)));
  float base = RoundBox(p - vec2(0.0, -0.6), vec2(0.25, 0.16), 0.06);
  c = Over(c, vec3(0.45, 0.48, 0.55), Fill(base));
  c = Over(c, vec3(0.7, 0.73, 0.8), Fill(max(base, abs(mod(p.y + 0.6, 0.12) - 0.06) - 0.025)));
  c = Over(c, vec3(0.35, 0.37, 0.42), Fill(Circle(p - vec2(0.0, -0.8), 0.1)));
  return c;
}

vec4 ClockPicture(vec2 p) {
  vec4 c = vec4(0.0);
  c = Over(c, vec3(0.12, 0.42, 0.85), Fill(Circle(p, 0.95)));
  c = Over(c, vec3(0.98, 0.98, 1.0), Fill(Circle(p, 0.76)));
  for (int i = 0; i < 12; ++i) {
    float a = float(i) * 0.5235988;
    vec2 dir = vec2(sin(a), cos(a));
    float len = (i % 3 == 0) ? 0.16 : 0.08;
    c = Over(c, vec3(0.25, 0.3, 0.4), Fill(Segment(p, dir * (0.68 - len), dir * 0.66, 0.03)));
  }
  c = Over(c, vec3(0.15, 0.18, 0.25), Fill(Segment(p, vec2(0.0), vec2(-0.3, 0.18), 0.055)));
  c = Over(c, vec3(0.15, 0.18, 0.25), Fill(Segment(p, vec2(0.0), vec2(0.32, 0.44), 0.04)));
  c = Over(c, vec3(0.95, 0.25, 0.2), Fill(Circle(p, 0.08)));
  return c;
}

vec4 LogoPicture(vec2 p) {
  vec4 c = vec4(0.0);
  vec2 q = Rot(0.38) * p;
  q.y /= 0.34;
  float ring = abs(length(q) - 0.86) - 0.1;
  float planet = Circle(p, 0.52);
  vec3 ringColor = mix(vec3(1.0, 0.75, 0.25), vec3(1.0, 0.45, 0.55), clamp(q.x * 0.5 + 0.5, 0.0, 1.0));
  // The far half of the ring behind the planet.
  c = Over(c, ringColor * 0.8, Fill(ring * 0.34) * step(0.0, q.y));
  vec3 body = mix(vec3(0.35, 0.2, 0.85), vec3(0.25, 0.75, 1.0), clamp(0.5 + 0.7 * dot(p, vec2(-0.6, 0.8)), 0.0, 1.0));
  c = Over(c, body, Fill(planet));
  c = Over(c, vec3(1.0), 0.25 * Fill(Circle(p - vec2(-0.18, 0.2), 0.16)));
  c = Over(c, ringColor, Fill(ring * 0.34) * step(q.y, 0.0));
  // Three items riding the ring.
  for (int i = 0; i < 3; ++i) {
    float a = uTime * 0.6 + float(i) * 2.094;
    vec2 e = vec2(cos(a) * 0.86, sin(a) * 0.86 * 0.34);
    vec2 at = transpose(Rot(0.38)) * e;
    float front = step(sin(a), 0.0);
    vec3 col = Hsv(0.08 + 0.3 * float(i), 0.75, 1.0);
    float d = Circle(p - at, 0.1);
    if (front > 0.5 || planet > 0.0) c = Over(c, col, Fill(d));
  }
  return c;
}

float CoverEmblem(vec2 p, int kind) {
  if (kind == 0) return Circle(p, 0.45);
  if (kind == 1) return Star5(p, 0.55, 0.5);
  if (kind == 2) return Heart(p * 1.6) / 1.6;
  if (kind == 3) return Rhombus(p, vec2(0.42, 0.55));
  if (kind == 4) return Triangle(p + vec2(0.0, 0.08), 0.5);
  return abs(Circle(p, 0.38)) - 0.12;
}

vec4 CoverPicture(vec2 p, int index) {
  float h = fract(float(index) * 0.61803 + 0.05);
  vec3 top = Hsv(h, 0.55, 1.0);
  vec3 bottom = Hsv(h + 0.07, 0.85, 0.75);
  vec3 col = mix(bottom, top, clamp(p.y * 0.5 + 0.5, 0.0, 1.0));
  int pattern = index % 4;
  float pat = 0.0;
  if (pattern == 0) pat = step(0.5, fract((p.x + p.y) * 3.0));
  else if (pattern == 1) pat = step(length(fract(p * 3.0) - 0.5), 0.18);
  else if (pattern == 2) pat = step(0.5, fract(length(p) * 4.0));
  col = mix(col, col * 1.12 + 0.04, pat * 0.5);
  vec4 c = vec4(col, 1.0);
  int kind = (index / 4 + index) % 6;
  float d = CoverEmblem(p, kind);
  c = Over(c, vec3(0.0), 0.25 * clamp(0.5 - (CoverEmblem(p + vec2(-0.04, 0.06), kind)) / (aa * 6.0), 0.0, 1.0));
  c = Over(c, vec3(1.0), Fill(d));
  c = Over(c, Hsv(h + 0.5, 0.6, 0.95), Fill(d + 0.12));
  return c;
}

vec4 PlayPicture(vec2 p) {
  vec4 c = vec4(0.0);
  c = Over(c, vec3(1.0), Fill(Circle(p, 0.92)));
  c = Over(c, vec3(0.95, 0.3, 0.35), Fill(Circle(p, 0.8)));
  // The triangle's apex points right, as a play mark does.
  c = Over(c, vec3(1.0), Fill(Triangle(Rot(1.5708) * p - vec2(0.0, 0.06), 0.38) - 0.04));
  return c;
}

vec4 ClosePicture(vec2 p) {
  vec4 c = vec4(0.0);
  c = Over(c, vec3(0.1, 0.1, 0.12), 0.6 * Fill(Circle(p, 0.92)));
  float x = min(Segment(p, vec2(-0.38), vec2(0.38), 0.09), Segment(p, vec2(-0.38, 0.38), vec2(0.38, -0.38), 0.09));
  c = Over(c, vec3(1.0), Fill(x));
  return c;
}

vec4 CheckPicture(vec2 p) {
  vec4 c = vec4(0.0);
  float d = min(Segment(p, vec2(-0.55, 0.0), vec2(-0.15, -0.42), 0.13), Segment(p, vec2(-0.15, -0.42), vec2(0.6, 0.45), 0.13));
  c = Over(c, vec3(1.0), Fill(d));
  return c;
}

vec4 VideoPicture(vec2 p) {
  vec4 c = vec4(0.0);
  float body = RoundBox(p - vec2(-0.18, 0.0), vec2(0.55, 0.4), 0.14);
  float lens = Triangle(Rot(1.5708) * (p - vec2(0.62, 0.0)), 0.3);
  c = Over(c, vec3(1.0), Fill(min(body, lens - 0.05)));
  c = Over(c, vec3(0.95, 0.3, 0.35), Fill(Triangle(Rot(1.5708) * (p - vec2(-0.2, 0.0)), 0.2)));
  return c;
}

// PICTURE_KIND: -1 plain rectangles and glyphs; 0..8 one built-in picture; 9 the covers.
vec4 PictureOfKind(vec2 p, vec2 local, vec2 halfSize) {
#if PICTURE_KIND == 0
  return LogoPicture(p);
#elif PICTURE_KIND == 1
  return StarPicture(p);
#elif PICTURE_KIND == 2
  return CoinPicture(p);
#elif PICTURE_KIND == 3
  return HintPicture(p);
#elif PICTURE_KIND == 4
  return ClockPicture(p);
#elif PICTURE_KIND == 5
  return PlayPicture(p);
#elif PICTURE_KIND == 6
  return ClosePicture(p);
#elif PICTURE_KIND == 7
  return CheckPicture(p);
#elif PICTURE_KIND == 8
  return VideoPicture(p);
#else
  return CoverPicture(local / halfSize, vMode - 2 - 100);
#endif
}

void main() {
  vec2 halfSize = max(vShape.xy, vec2(0.5));
  float radius = min(vShape.z, min(halfSize.x, halfSize.y));
#if PICTURE_KIND < 0
  if (vMode == 1) {
    float a = texture(uAtlas, vUv / uAtlasSize).r;
    fragColor = vec4(vColor.rgb, vColor.a * a);
    return;
  }
  float d = RoundBox(vLocal, halfSize, radius);
  float mask = vShape.w > 0.0 ? 1.0 - smoothstep(-vShape.w, vShape.w, d) : clamp(0.5 - d, 0.0, 1.0);
  fragColor = vec4(vColor.rgb, vColor.a * mask);
#else
  float d = RoundBox(vLocal, halfSize, radius);
  float mask = clamp(0.5 - d, 0.0, 1.0);
  float unit = min(halfSize.x, halfSize.y);
  aa = 1.0 / unit;
  vec4 pic = PictureOfKind(vLocal / unit, vLocal, halfSize);
  fragColor = vec4(pic.rgb * vColor.rgb, pic.a * vColor.a * mask);
#endif
}
)";

}  // namespace quorbit::desktop::shaders
