/*
 * Builds an offscreen render target on demand and copies pixels between framebuffers. Ensure
 * compares the wanted setup with the one last built and, on a difference, frees the old objects
 * and creates new ones; Bind then draws into the result. The free blit functions take raw
 * framebuffer names and leave framebuffer 0, the window, bound afterwards. WindowDepthFormat
 * supplies a format that a depth renderbuffer can be given so that BlitRegionWithDepth can copy it
 * to the window. A GL context must be current throughout, destruction included.
 */
#include "desktop/framebuffer.h"

namespace quorbit::desktop {
namespace {

// No pixels are uploaded, but glTexImage2D still checks that format and type are compatible with
// the internal format, so a new single- or two-channel format needs its own case here.
GLenum PixelFormatFor(GLenum internal) {
  switch (internal) {
    case GL_R8:
    case GL_R16F: return GL_RED;
    case GL_RG16F: return GL_RG;
    default: return GL_RGBA;
  }
}

// Pairs with PixelFormatFor: GL_RG16F gives GL_RG with GL_HALF_FLOAT, while GL_RGBA8 takes both
// defaults, GL_RGBA with GL_UNSIGNED_BYTE.
GLenum PixelTypeFor(GLenum internal) {
  switch (internal) {
    case GL_RGBA16F:
    case GL_R16F:
    case GL_RG16F:
    case GL_R11F_G11F_B10F: return GL_HALF_FLOAT;
    default: return GL_UNSIGNED_BYTE;
  }
}

// Returns a texture the caller owns, still bound to GL_TEXTURE_2D. Only level 0 exists, so the
// minifying filter must be set: GL's default expects mipmaps and would leave the texture
// incomplete.
GLuint MakeColorTexture(GLenum format, GLsizei w, GLsizei h) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, PixelFormatFor(format), PixelTypeFor(format), nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return tex;
}

// Sets no filter or wrap mode because multisample textures have none. Fixed sample locations
// (GL_TRUE) must agree across a framebuffer's attachments, which holds as both colour and depth
// come from here.
GLuint MakeMultisampleTexture(GLenum format, int samples, GLsizei w, GLsizei h) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, tex);
  glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, format, w, h, GL_TRUE);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  return tex;
}

}  // namespace

Framebuffer::~Framebuffer() { Release(); }

// Zeroing the names makes a second call, or the destructor after it, do nothing. setup_ keeps its
// old value, so it is the cleared valid_ that makes Ensure rebuild even for an equal setup.
void Framebuffer::Release() {
  if (colorTex_) glDeleteTextures(1, &colorTex_);
  if (secondColorTex_) glDeleteTextures(1, &secondColorTex_);
  if (depthTex_) glDeleteTextures(1, &depthTex_);
  if (colorRb_) glDeleteRenderbuffers(1, &colorRb_);
  if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  colorTex_ = secondColorTex_ = depthTex_ = colorRb_ = depthRb_ = fbo_ = 0;
  valid_ = false;
}

bool Framebuffer::Ensure(const FramebufferSetup& setup) {
  // A setup the driver rejected leaves valid_ false, so asking for it again repeats the whole
  // build.
  if (valid_ && setup == setup_) return true;
  Release();
  setup_ = setup;
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // An attachment with a zero side makes the framebuffer incomplete, so a 0 x 0 request gets 1 x 1
  // storage. setup_ still holds the size asked for, so the same request matches next time.
  const GLsizei w = setup.width > 0 ? setup.width : 1;
  const GLsizei h = setup.height > 0 ? setup.height : 1;
  const bool sampledMultisample = setup.samples > 0 && setup.sampled;
  if (setup.colorFormat != GL_NONE) {
    if (sampledMultisample) {
      colorTex_ = MakeMultisampleTexture(setup.colorFormat, setup.samples, w, h);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, colorTex_, 0);
    } else if (setup.samples > 0) {
      // A renderbuffer cannot be read by a shader; its samples reach a texture or the window
      // through a blit, which resolves them.
      glGenRenderbuffers(1, &colorRb_);
      glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, setup.samples, setup.colorFormat, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    } else {
      colorTex_ = MakeColorTexture(setup.colorFormat, w, h);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
      // Reached only for single-sampled targets; with samples set, secondColorFormat has no
      // effect.
      if (setup.secondColorFormat != GL_NONE) {
        secondColorTex_ = MakeColorTexture(setup.secondColorFormat, w, h);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, secondColorTex_, 0);
        const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        // A new framebuffer object draws to attachment 0 alone, so output 1 would be dropped
        // without this. The list is stored in the framebuffer object and need not be set again on
        // Bind.
        glDrawBuffers(2, both);
      }
    }
  } else {
    // The default draw and read buffers name colour attachment 0, which does not exist here; GL
    // 3.3 would report the framebuffer incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  if (setup.depth) {
    if (sampledMultisample) {
      // Depth textures use a fixed 24-bit format; depthFormat is honoured only by the renderbuffer
      // branch below.
      depthTex_ = MakeMultisampleTexture(GL_DEPTH_COMPONENT24, setup.samples, w, h);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE, depthTex_, 0);
    } else if (setup.depthTexture && setup.samples == 0) {
      glGenTextures(1, &depthTex_);
      glBindTexture(GL_TEXTURE_2D, depthTex_);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
      // With comparison on, linear filtering blends the pass/fail results of neighbouring texels
      // and softens shadow edges. Plain depth is read as stored, since an average of two surfaces'
      // depths belongs to neither.
      const GLint filter = setup.depthCompare ? GL_LINEAR : GL_NEAREST;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      if (setup.depthCompare) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        // A shadow lookup passes where the reference depth is less than or equal to the stored
        // one.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      }
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex_, 0);
    } else {
      glGenRenderbuffers(1, &depthRb_);
      glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
      // The sample count has to equal the colour attachment's, or the framebuffer is incomplete.
      if (setup.samples > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, setup.samples, setup.depthFormat, w, h);
      else glRenderbufferStorage(GL_RENDERBUFFER, setup.depthFormat, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    }
  }
  // The check applies to the bound framebuffer, so it comes before the unbind. On failure the
  // objects stay allocated until the next Ensure, Release or destruction. On success the caller
  // still has to call Bind before drawing.
  valid_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return valid_;
}

// Needs an Ensure that returned true: after Release fbo_ is 0, and this would bind the window.
void Framebuffer::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, setup_.width, setup_.height);
}

void BlitRegion(GLuint from, int fromX, int fromY, GLuint to, int toX, int toY, int width, int height) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  // The call takes opposite corners, not sizes: fromX 10 with width 100 covers columns 10 to 110.
  // Both rectangles have the same size, so nothing is scaled.
  glBlitFramebuffer(fromX, fromY, fromX + width, fromY + height, toX, toY, toX + width, toY + height,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void BlitFramebuffer(GLuint from, GLuint to, int width, int height, bool depth) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  if (depth) mask |= GL_DEPTH_BUFFER_BIT;
  // GL accepts only GL_NEAREST once the mask includes depth.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool BlitRegionWithDepth(GLuint from, GLuint to, int toX, int toY, int width, int height) {
  // Errors are queued, so older ones are drained first; otherwise the check at the end could blame
  // this blit for an earlier call.
  while (glGetError() != GL_NO_ERROR) {}
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(0, 0, width, height, toX, toY, toX + width, toY + height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return glGetError() == GL_NO_ERROR;
}

// Looks at framebuffer 0 and then restores the draw binding it found, so it can be called in the
// middle of a frame.
GLenum WindowDepthFormat() {
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GLint depthBits = 0, stencilBits = 0, type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                        &stencilBits);
  // Asking for the component type of a missing depth buffer is an error, so type stays GL_NONE
  // then.
  if (depthBits > 0)
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawn));
  // A query the driver refuses leaves its variable at 0 and an error queued; the queue is emptied
  // so later checks do not see it.
  while (glGetError() != GL_NO_ERROR) {}
  // The formats below have no stencil part, so a 24-bit depth with 8 stencil bits returns GL_NONE,
  // not GL_DEPTH_COMPONENT24.
  if (stencilBits != 0) return GL_NONE;
  if (type == GL_FLOAT) return depthBits == 32 ? GL_DEPTH_COMPONENT32F : GL_NONE;
  switch (depthBits) {
    case 16: return GL_DEPTH_COMPONENT16;
    case 24: return GL_DEPTH_COMPONENT24;
    case 32: return GL_DEPTH_COMPONENT32;
    default: return GL_NONE;
  }
}

}  // namespace quorbit::desktop
