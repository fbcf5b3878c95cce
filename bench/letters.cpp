// Builds the outline font from the show's font file (and any others given)
// and prints what it costs: the time to make the 123 display lists, their
// triangles, and the time to draw the title texts; optionally writes a picture
// of "Tolmire", "Orv" and "Monastery 0123 Lunmark 2006" per font, lit and
// turned so the letters' depth shows.
//   bench_letters [--png DIR] [font.ttf ...]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_gl.h"
#include "platform/png_writer.h"
#include "render/gl.h"
#include "render/render_context.h"
#include "shell/vec_random.h"
#include "show/outline_font.h"
#include "show/text.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 400;
constexpr int kTimedDraws = 50;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sets the viewport, matrices and lighting it needs itself. Lighting and the depth test are
// switched off again at the end, because the next font's timed draws use the same GL context; the
// other state stays as set.
void drawSample(RenderContext& ctx)
{
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.08f, 0.08f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, static_cast<double>(kWidth) / kHeight, 0.1, 50.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 6, 0, 0, 0, 0, 1, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // The last text is drawn at half scale, which would double the length of its transformed
    // normals and over-light it; GL_NORMALIZE brings them back to unit length.
    glEnable(GL_NORMALIZE);
    const GLfloat lightPosition[4] = {-2.0f, 3.0f, 4.0f, 0.0f};
    // GL transforms the position by the modelview matrix current at this call. Coming after
    // gluLookAt but before the rotations, the light stays fixed to the camera while the letters
    // turn. The last component, 0, makes it directional.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    // Lets the glColor3f calls below set the material; without it the lit texts would ignore their
    // colours.
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glRotated(-22.0, 0, 1, 0);
    glRotated(12.0, 1, 0, 0);

    glPushMatrix();
    glTranslated(0, 1.0, 0);
    glColor3f(0.3f, 0.6f, 1.0f);
    drawText(ctx, "Tolmire");
    glPopMatrix();
    glPushMatrix();
    glColor3f(1.0f, 0.45f, 0.35f);
    drawText(ctx, "Orv");
    glPopMatrix();
    glPushMatrix();
    glTranslated(0, -1.0, 0);
    glScaled(0.5, 0.5, 0.5);
    glColor3f(1.0f, 1.0f, 0.3f);
    drawText(ctx, "Monastery 0123 Lunmark 2006");
    glPopMatrix();

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
}

// Saves the current framebuffer, so the sample must already be drawn. The error text is dropped
// and the caller learns only success or failure.
bool writePng(const std::string& path)
{
    std::string error;
    return writeFramebufferPng(path.c_str(), kWidth, kHeight, error);
}

// The folder is cut off before the dot is searched, so a dot in a folder name does no harm:
// "my.fonts/Plain" gives "Plain" and "a/b.c.ttf" gives "b.c". Fonts with equal base names share
// one picture path, and the later one overwrites the earlier.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pngFolder;
    std::vector<std::string> fonts;
    for (int i = 1; i < argc; ++i) {
        // The option counts only when a value follows; ++i consumes that value so the folder is
        // not also taken for a font.
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) pngFolder = argv[++i];
        else fonts.push_back(argv[i]);
    }
    // The show's font is a fallback, not an addition: once a font is named on the command line, it
    // must be named too to be measured.
    if (fonts.empty()) fonts.push_back(std::string(TOLMIRE_BINARY_DIR) + "/data/" + kOutlineFontFile);

    HeadlessGl gl;
    if (!openHeadlessGl(kWidth, kHeight, gl)) return 1;
    auto ctx = std::make_unique<RenderContext>();
    for (const std::string& font : fonts) {
        const auto buildStart = std::chrono::steady_clock::now();
        const OutlineFontReport report = buildOutlineFont(*ctx, font.c_str());
        // Waits for outstanding GL work, so it counts towards the build time and does not leak
        // into the draw timing.
        glFinish();
        const double buildMs = millisecondsSince(buildStart);

        const auto drawStart = std::chrono::steady_clock::now();
        for (int i = 0; i < kTimedDraws; ++i) {
            glClear(GL_COLOR_BUFFER_BIT);
            // Reseeding inside the loop starts each of the 50 draws from the same random state, so
            // the repeats are comparable.
            seedRandom(4000);
            drawRevealText(*ctx, 2.0, "Tolmire");
            drawText(*ctx, "Monastery 0123 Lunmark 2006");
        }
        // One wait after all the draws; the quotient is an average for both texts together, clears
        // included.
        glFinish();
        const double drawMs = millisecondsSince(drawStart) / kTimedDraws;

        std::printf("%s: %s, %d glyphs with faces, %zu triangles, %zu crossing vertices, %d refused; "
                    "build %.1f ms, two texts drawn in %.2f ms\n",
                    font.c_str(), report.fontRead ? "read" : "NOT READ", report.glyphsWithFaces, report.triangles,
                    report.combinedVertices, report.tessellationFailures, buildMs, drawMs);
        // Runs after both timings are taken, so asking for pictures does not change the figures.
        if (!pngFolder.empty()) {
            drawSample(*ctx);
            const std::string path = pngFolder + "/letters_" + baseName(font) + ".png";
            std::printf("  %s %s\n", writePng(path) ? "wrote" : "could not write", path.c_str());
        }
    }
    closeHeadlessGl(gl);
    return 0;
}
