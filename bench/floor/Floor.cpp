/*
 * Times how fast the machine can clear, draw full-screen quads with two textures and present them,
 * using fixed-function OpenGL in an SDL window. MeasureFloor owns the window and context from
 * creation to teardown. Once the context is current it loads two entry points into a Scene, lets
 * SetUp fill in the textures, GL state and vertex arrays, then calls Run for the layer counts in
 * turn. Run repeats Frame and reads wall and CPU clocks around the loop. OpenGL keeps pointers
 * into the Scene's vertices, so the Scene must outlive the last draw.
 */
#include "bench/floor/Floor.h"
#include "platform/gfx/gl/RasterThreads.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

struct Gl {
    void (APIENTRY* ActiveTexture)(GLenum) = nullptr;
    void (APIENTRY* ClientActiveTexture)(GLenum) = nullptr;
};

// A wall texture: 256 x 256 bricks with some grain, and a mip chain halved by box filter.
GLuint MakeBaseTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    int size = 256;
    std::vector<uint8_t> level(size_t(size) * size * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A linear congruential step from a fixed seed, so each run draws the same texture.
            // The low bits of such a generator repeat quickly, so the grain takes the top five, 0
            // to 31, and brick red spans 120 to 151.
            seed = seed * 1664525u + 1013904223u;
            // Bricks are 64 x 32 with 2-pixel joints, and odd rows shift by half a brick. At y =
            // 40 the row is 1, so x = 32 gives (32 + 32) % 64 = 0 and is mortar.
            bool mortar = y % 32 < 2 || (x + (y / 32 % 2) * 32) % 64 < 2;
            uint8_t grain = uint8_t(seed >> 27);
            uint8_t* t = &level[(size_t(y) * size + x) * 4];
            t[0] = uint8_t(mortar ? 150 : 120 + grain);
            t[1] = uint8_t(mortar ? 150 : 60 + grain);
            t[2] = uint8_t(mortar ? 150 : 40 + grain);
            t[3] = 255;
        }
    // Uploads 256, 128 and so on down to 1, nine levels. The mipmapped filter set below needs the
    // whole chain, or the texture counts as incomplete. The break comes before the halving, which
    // would turn 1 into 0.
    for (int lv = 0;; ++lv) {
        glTexImage2D(GL_TEXTURE_2D, lv, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        if (size == 1) break;
        int half = size / 2;
        std::vector<uint8_t> next(size_t(half) * half * 4);
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x)
                for (int c = 0; c < 4; ++c) {
                    auto at = [&](int dx, int dy) { return level[((size_t(2 * y + dy) * size) + 2 * x + dx) * 4 + c]; };
                    // The bytes add up as int, so four of them cannot overflow, and the + 2 rounds
                    // to nearest: 10, 11, 11, 11 sum to 43 and give 45 / 4 = 11, not 10.
                    next[(size_t(y) * half + x) * 4 + c] = uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                }
        level.swap(next);
        size = half;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return name;
}

// A lightmap page: 256 x 256 of smooth light, sampled bilinear from its top level.
GLuint MakeLightmap()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            int dx = x - 40, dy = y - 30;
            // Brightness falls with the squared distance from (40, 30) and stops at 60. At 48
            // texels away it is 255 - 2304 / 12 = 63, at 49 it would be 55 and becomes 60.
            int d = 255 - (dx * dx + dy * dy) / 12;
            uint8_t v = uint8_t(d < 60 ? 60 : d);
            uint8_t* t = &texels[(size_t(y) * 256 + x) * 4];
            t[0] = v;
            t[1] = uint8_t(v * 9 / 10);
            t[2] = uint8_t(v * 8 / 10);
            t[3] = 255;
        }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Only level 0 exists, and OpenGL's default minifying filter expects mipmaps, so a filter
    // without them has to be set for the texture to be usable.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

struct Scene {
    Gl     gl;
    GLuint base = 0, lightmap = 0;
    // Read by OpenGL at each draw through the pointers given in SetUp. A Scene copied or moved
    // after that would leave them aimed at the old array.
    float  vertices[4 * 7] = {};                     // x y z, u v, lu lv
};

void SetUp(Scene* s, int width, int height)
{
    glViewport(0, 0, width, height);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // The layers share one depth, so the second and later ones pass only because equal depth is
    // accepted. With GL_LESS they would be rejected and every case above one layer would cost too
    // little.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // With both matrices at identity the quad's corners at -1 and 1 are already the edges of the
    // viewport.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);

    // The selected unit receives the bind, enable and environment calls that follow, so each
    // texture must be made after its own unit is selected.
    s->gl.ActiveTexture(GL_TEXTURE0);
    s->base = MakeBaseTexture();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    s->gl.ActiveTexture(GL_TEXTURE1);
    s->lightmap = MakeLightmap();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);   // previous x lightmap

    // The base texture repeats every 256 pixels, the lightmap's quarter page spans the screen.
    const float ru = float(width) / 256.0f, rv = float(height) / 256.0f;
    const float quad[4][7] = {{-1, -1, 0.5f, 0, rv, 0, 0.25f},
                              {1, -1, 0.5f, ru, rv, 0.25f, 0.25f},
                              {-1, 1, 0.5f, 0, 0, 0, 0},
                              {1, 1, 0.5f, ru, 0, 0.25f, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 7; ++k) s->vertices[i * 7 + k] = quad[i][k];
    const GLsizei stride = 7 * sizeof(float);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, s->vertices);
    // The unit for coordinate arrays is separate state from the one ActiveTexture selects, so it
    // is switched by its own call.
    s->gl.ClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, s->vertices + 3);
    s->gl.ClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, s->vertices + 5);
}

void Frame(SDL_Window* window, int layers)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < layers; ++i) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window);
}

double Run(SDL_Window* window, int layers, double seconds, double* cpuMs, double* mainMs)
{
    for (int i = 0; i < 10; ++i) Frame(window, layers);   // shader variants and buffers settle first
    // Waits for the warm-up frames to finish drawing, so their work does not run into the timed
    // span.
    glFinish();
    const auto start = Clock::now();
    const double cpu = ProcessCpuSeconds(), own = ThreadCpuSeconds();
    long frames = 0;
    double elapsed = 0;
    // The test comes last, so at least one frame is drawn even when seconds is 0 and the divisions
    // by frames below hold.
    do {
        Frame(window, layers);
        ++frames;
        SDL_PumpEvents();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    *cpuMs = (ProcessCpuSeconds() - cpu) * 1e3 / frames;
    *mainMs = (ThreadCpuSeconds() - own) * 1e3 / frames;
    return frames / elapsed;
}

} // namespace

bool MeasureFloor(int width, int height, double seconds, int rounds, FloorFigures* out, std::string* error)
{
    *out = FloorFigures{};
    out->width = width;
    out->height = height;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // SDL applies these attributes when the window and context are created, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("torv floor", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (!window) {
        *error = std::string("window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        *error = std::string("OpenGL context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    // Presents without waiting for the display's refresh, which would otherwise cap the frame
    // rate.
    SDL_GL_SetSwapInterval(0);
    gfx::gl::SpreadRasterWorkersUnlessTurnedOff();   // as the game's device does: the same rasteriser
    Scene scene;
    scene.gl.ActiveTexture = reinterpret_cast<void(APIENTRY*)(GLenum)>(SDL_GL_GetProcAddress("glActiveTexture"));
    scene.gl.ClientActiveTexture =
        reinterpret_cast<void(APIENTRY*)(GLenum)>(SDL_GL_GetProcAddress("glClientActiveTexture"));
    bool ok = scene.gl.ActiveTexture && scene.gl.ClientActiveTexture;
    if (ok) {
        int dw = 0, dh = 0;
        // The viewport and texture scale follow the pixels really available, which can differ from
        // the size asked for.
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        SetUp(&scene, dw, dh);
        // Rounds are the outer loop, so a slow spell falls on several cases instead of spoiling
        // all passes of one. A count of 0 or less still gives one round.
        for (int round = 0; round < (rounds > 0 ? rounds : 1); ++round)
            for (int c = 0; c < FloorCaseCount; ++c) {
                double cpuMs = 0, mainMs = 0;
                double fps = Run(window, FloorLayerCases[c], seconds, &cpuMs, &mainMs);
                // Keeps the highest rate and the lowest CPU times, each on its own, so a case's
                // figures may come from different rounds. Zero in the CPU figures means nothing
                // stored yet: 5.9 then 5.6 ms leaves 5.6.
                if (fps > out->fps[c]) out->fps[c] = fps;
                if (out->cpuMs[c] == 0 || cpuMs < out->cpuMs[c]) out->cpuMs[c] = cpuMs;
                if (out->mainMs[c] == 0 || mainMs < out->mainMs[c]) out->mainMs[c] = mainMs;
            }
        // Texture names belong to the context, so they are deleted while it is still current.
        glDeleteTextures(1, &scene.base);
        glDeleteTextures(1, &scene.lightmap);
    } else {
        *error = "OpenGL lacks glActiveTexture";
    }
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

std::string FloorLine(const FloorFigures& f)
{
    char line[300];
    // The four cases are written out by hand in the order of FloorLayerCases, so a change to that
    // table must be carried over here. snprintf cuts a longer line to the buffer.
    std::snprintf(line, sizeof line,
                  "floor %dx%d: clear+present %.1f, 1 layer %.1f, 2 layers %.1f, 4 layers %.1f fps "
                  "(cpu ms per frame %.2f, %.2f, %.2f, %.2f)",
                  f.width, f.height, f.fps[0], f.fps[1], f.fps[2], f.fps[3], f.cpuMs[0], f.cpuMs[1], f.cpuMs[2],
                  f.cpuMs[3]);
    return line;
}

// Sums the time of all threads, so it can outrun the wall clock: four threads busy for 10 ms add
// 40 ms. Run uses differences between two readings.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace bench
