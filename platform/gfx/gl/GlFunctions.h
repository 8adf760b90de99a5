// OpenGL entry points above 1.1, looked up through SDL once a context exists.
#pragma once
#include <SDL.h>
#include <SDL_opengl.h>

namespace gfx::gl {

struct Functions {
    void (APIENTRY* ActiveTexture)(GLenum);
    void (APIENTRY* ClientActiveTexture)(GLenum);
    PFNGLGENBUFFERSPROC                      GenBuffers;
    PFNGLDELETEBUFFERSPROC                   DeleteBuffers;
    PFNGLBINDBUFFERPROC                      BindBuffer;
    PFNGLBUFFERDATAPROC                      BufferData;
    PFNGLMAPBUFFERRANGEPROC                  MapBufferRange;
    PFNGLUNMAPBUFFERPROC                     UnmapBuffer;
    PFNGLDRAWRANGEELEMENTSPROC               DrawRangeElements;
    PFNGLGENFRAMEBUFFERSPROC                 GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC              DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC                 BindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC         FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC          CheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC                GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC             DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC                BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC  RenderbufferStorageMultisample;
    PFNGLBLITFRAMEBUFFERPROC                 BlitFramebuffer;
};

extern Functions fn;

bool        LoadFunctions(const char** missing);     // needs a current context; names the first missing entry
bool        HasExtension(const char* name);          // in the current context's extension list
int         ContextVersion();                        // major * 10 + minor of the current context
} // namespace gfx::gl
