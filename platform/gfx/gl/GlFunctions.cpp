/*
 * Fills the shared table fn with OpenGL entry points through SDL and answers questions about the
 * current context. LoadFunctions looks up each pointer by its core name, then by an extension name
 * where one is given, and succeeds only if every entry was found. HasExtension and ContextVersion
 * query GL directly without using fn, so they don't depend on LoadFunctions having run.
 */
#include "platform/gfx/gl/GlFunctions.h"
#include <cstdio>
#include <cstring>

namespace gfx::gl {

Functions fn;

namespace {

// The slot is written even on failure, so a missing entry ends up null. *missing keeps the first
// name that failed, because later failures find it already set.
template <class T>
bool Load(T* slot, const char* name, const char* alt, const char** missing)
{
    void* p = SDL_GL_GetProcAddress(name);
    if (!p && alt) p = SDL_GL_GetProcAddress(alt);
    *slot = reinterpret_cast<T>(p);
    if (!p && missing && !*missing) *missing = name;
    return p != nullptr;
}

} // namespace

bool LoadFunctions(const char** missing)
{
    if (missing) *missing = nullptr;
    bool ok = true;
    // &= does not short-circuit, so the remaining entries are still looked up after a failure.
    ok &= Load(&fn.ActiveTexture, "glActiveTexture", "glActiveTextureARB", missing);
    ok &= Load(&fn.ClientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB", missing);
    ok &= Load(&fn.GenBuffers, "glGenBuffers", "glGenBuffersARB", missing);
    ok &= Load(&fn.DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB", missing);
    ok &= Load(&fn.BindBuffer, "glBindBuffer", "glBindBufferARB", missing);
    ok &= Load(&fn.BufferData, "glBufferData", "glBufferDataARB", missing);
    ok &= Load(&fn.MapBufferRange, "glMapBufferRange", nullptr, missing);
    ok &= Load(&fn.UnmapBuffer, "glUnmapBuffer", "glUnmapBufferARB", missing);
    ok &= Load(&fn.DrawRangeElements, "glDrawRangeElements", "glDrawRangeElementsEXT", missing);
    ok &= Load(&fn.GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT", missing);
    ok &= Load(&fn.DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT", missing);
    ok &= Load(&fn.BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT", missing);
    ok &= Load(&fn.FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT", missing);
    ok &= Load(&fn.CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT", missing);
    ok &= Load(&fn.GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT", missing);
    ok &= Load(&fn.DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT", missing);
    ok &= Load(&fn.BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT", missing);
    ok &= Load(&fn.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample",
               "glRenderbufferStorageMultisampleEXT", missing);
    ok &= Load(&fn.BlitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT", missing);
    return ok;
}

bool HasExtension(const char* name)
{
    size_t len = std::strlen(name);
    if (const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) {
        // A substring hit isn't enough: GL_EXT_texture also occurs inside GL_EXT_texture3D. A
        // match must start the list or follow a space, and end at a space or the terminator.
        for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name))
            if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
        return false;
    }
    // Core profiles return null for the single string, so the names are fetched one by one by
    // index.
    auto getStringi = reinterpret_cast<const GLubyte* (APIENTRY*)(GLenum, GLuint)>(SDL_GL_GetProcAddress("glGetStringi"));
    if (!getStringi) return false;
    GLint count = 0;
    glGetIntegerv(0x821D /* GL_NUM_EXTENSIONS */, &count);
    for (GLint i = 0; i < count; ++i)
        if (const char* e = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i))))
            if (std::strcmp(e, name) == 0) return true;
    return false;
}

int ContextVersion()
{
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // "2.1.0" gives 21. A null string, or one that doesn't start with two dotted numbers, gives 0.
    if (!v || std::sscanf(v, "%d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

} // namespace gfx::gl
