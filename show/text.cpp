// Outline-font text and the title layer (see text.h). Runs on whatever GL
// context is current; the font's lists are shared by both contexts.
#include "show/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "render/gl.h"
#include "render/passes.h"
#include "render/render_context.h"
#include "shell/vec_random.h"
#include "show/effect.h"
#include "show/outline_font.h"

namespace {

constexpr size_t kTextBufferSize = 256;   // 255 characters and the terminator
constexpr double kLetterNudge = 0.03;      // layout shift per character
constexpr double kLetterStep = -0.01;      // pen step after every letter
constexpr double kSmallestScale = 0.001;   // letters below this are skipped

double randomFraction() { return nextRandom() / 32767.0; }

bool hasList(const RenderContext& ctx, unsigned char c) { return ctx.fontListBase != 0 && c < kFontGlyphCount; }

// Letters drawn in one colour with nothing blended, culled or lit: their back
// faces add no pixel, so the lists without them serve.
bool drawnOpaque()
{
    return !glIsEnabled(GL_BLEND) && !glIsEnabled(GL_CULL_FACE) && !glIsEnabled(GL_LIGHTING);
}

// Pushes the matrix and the list base and moves the pen to the start of the centred text.
void beginLayout(const RenderContext& ctx, const char* text, size_t length)
{
    glPushMatrix();
    glTranslated(layoutStart(ctx, text, length), 0.0, 0.0);
    glPushAttrib(GL_LIST_BIT);
    glListBase(ctx.fontListBase + (drawnOpaque() ? kOpaqueLetterLists : 0));
}

void endLayout()
{
    glPopAttrib();
    glPopMatrix();
}

// The list draws the letter and moves the pen by its advance; of the rest of
// the state it changes only the current normal, so nothing needs saving.
void callLetter(const RenderContext& ctx, unsigned char c)
{
    if (!hasList(ctx, c)) return;
    glCallLists(1, GL_UNSIGNED_BYTE, &c);
}

void drawRevealLetter(const RenderContext& ctx, double reveal, unsigned char c)
{
    const double q1 = randomFraction();
    const double q2 = randomFraction();
    const double s = saturate((1 + q1) * reveal - 3 * q2);
    const double q3 = randomFraction();
    const double q4 = randomFraction();
    const double a = 180 * (1 - saturate((1 + q3) * reveal - 3 * q4));
    if (s <= kSmallestScale) return;   // skipped: no pen movement, its draws are taken
    // The list moves the pen inside the scaled, turned frame: a growing letter
    // pushes the following ones along a turned, shortened line.
    glScaled(s, s, s);
    glRotated(a, 0.0, 0.0, 1.0);
    callLetter(ctx, c);
    glRotated(-a, 0.0, 0.0, 1.0);
    glScaled(1 / s, 1 / s, 1 / s);
    glTranslated(kLetterStep, 0.0, 0.0);
}

size_t formatText(char (&buffer)[kTextBufferSize], const char* format, va_list args)
{
    const int written = std::vsnprintf(buffer, kTextBufferSize, format, args);
    if (written < 0) buffer[0] = '\0';
    return std::strlen(buffer);
}

}  // namespace

void drawText(RenderContext& ctx, const char* format, ...)
{
    if (format == nullptr) return;
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    const size_t length = formatText(text, format, args);
    va_end(args);

    beginLayout(ctx, text, length);
    for (size_t i = 0; i < length; ++i) {
        callLetter(ctx, static_cast<unsigned char>(text[i]));
        glTranslated(kLetterStep, 0.0, 0.0);
    }
    endLayout();
}

void drawRevealText(RenderContext& ctx, double reveal, const char* format, ...)
{
    if (format == nullptr) return;
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    const size_t length = formatText(text, format, args);
    va_end(args);

    beginLayout(ctx, text, length);
    for (size_t i = 0; i < length; ++i) drawRevealLetter(ctx, reveal, static_cast<unsigned char>(text[i]));
    endLayout();
}

double layoutStart(const RenderContext& ctx, const char* text, size_t length)
{
    double advances = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < kFontGlyphCount) advances += ctx.glyphMetrics[c].gmfCellIncX;
    }
    return -0.5 * advances + kLetterNudge * static_cast<double>(length);
}

void letterBox(const RenderContext& ctx, char c, Vec3 box[8])
{
    const char text[2] = {c, '\0'};
    const GlyphMetrics& glyph = ctx.glyphMetrics[static_cast<unsigned char>(c)];
    const float pen = static_cast<float>(layoutStart(ctx, text, 1));
    const float grow = 0.02f * std::max(glyph.gmfBlackBoxX, glyph.gmfBlackBoxY) + 0.01f;
    const float x0 = pen + glyph.gmfptGlyphOriginX - grow;
    const float x1 = pen + glyph.gmfptGlyphOriginX + glyph.gmfBlackBoxX + grow;
    const float y0 = glyph.gmfptGlyphOriginY - glyph.gmfBlackBoxY - grow, y1 = glyph.gmfptGlyphOriginY + grow;
    const float z0 = -kLetterDepth - grow, z1 = grow;
    const Vec3 corners[8] = {makeVec3(x0, y0, z0), makeVec3(x1, y0, z0), makeVec3(x1, y1, z0), makeVec3(x0, y1, z0),
                             makeVec3(x0, y0, z1), makeVec3(x1, y0, z1), makeVec3(x1, y1, z1), makeVec3(x0, y1, z1)};
    std::copy(corners, corners + 8, box);
}

// ---- title layer (step 13 of the main scene) ----

double titleRamp(double t, double start) { return 0.5 * (t - start) - std::max(t - start - 8, 0.0); }

namespace {

constexpr uint32_t kGroupWordSeed = 3003;
constexpr uint32_t kTitleSeed = 4000;   // the title word and every credit line
constexpr int kDiscardedDraws = 1000;
constexpr double kShadowOffset = 0.05;
constexpr int kCreditLines = 9;

struct Colour {
    float r, g, b;
};

void seedTitle(uint32_t seed, int discarded)
{
    seedRandom(seed);
    for (int i = 0; i < discarded; ++i) nextRandom();
}

// A black shadow down and right, then the coloured copy back at the origin,
// both seeded alike so their letters move in step.
void drawShadowedTitle(RenderContext& ctx, const char* text, double reveal, Colour colour, uint32_t seed,
                       int discarded)
{
    glColor3f(0.0f, 0.0f, 0.0f);
    glTranslated(kShadowOffset, -kShadowOffset, 0.0);
    seedTitle(seed, discarded);
    drawRevealText(ctx, reveal, "%s", text);
    glTranslated(-kShadowOffset, kShadowOffset, 0.0);
    glColor3f(colour.r, colour.g, colour.b);
    seedTitle(seed, discarded);
    drawRevealText(ctx, reveal, "%s", text);
}

void beginTitleBlock(double eyeX, double eyeY, double eyeZ, double centerY)
{
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(eyeX, eyeY, eyeZ, 0.0, centerY, 0.0, 0.0, 1.0, 0.0);
    resetDrawState();
}

void drawGroupWord(RenderContext& ctx, double t)
{
    beginTitleBlock(0.0, 0.2, 1.7, 0.2);
    drawShadowedTitle(ctx, "Orv", titleRamp(t, kGroupWordStart), Colour{0.23f, 0.1f, 0.1f}, kGroupWordSeed,
                      kDiscardedDraws);
    glPopMatrix();
}

void drawTitleWord(RenderContext& ctx, double t)
{
    beginTitleBlock(0.0, 0.0, 5.0, 0.0);
    drawShadowedTitle(ctx, "Tolmire", titleRamp(t, kTitleWordStart), Colour{0.2f, 0.5f, 1.2f}, kTitleSeed,
                      kDiscardedDraws);
    glPopMatrix();
}

Colour creditColour(int n)
{
    if (n == 8) return {0.2f, 0.4f, 0.5f};
    if (n % 3 == 1) return {0.3f, 0.6f, 0.2f};   // the three name lines
    return {0.2f, 0.3f, 0.7f};
}

// Line 0 stands highest, line 7 lowest, the last line in the middle.
void drawCreditLine(RenderContext& ctx, const std::string& line, int n, double t)
{
    const double y = (n == 8) ? 0.0 : 4.5 * (n / 8.0 - 0.5);
    const double reveal = titleRamp(t, n < 8 ? kCreditsStart : kLastCreditStart);
    beginTitleBlock(0.0, y, 12.0, y);
    drawShadowedTitle(ctx, line.c_str(), reveal, creditColour(n), kTitleSeed, kDiscardedDraws + n);
    glPopMatrix();
}

}  // namespace

void drawTitles(RenderContext& ctx, ShowEffect& effect)
{
    const double t = effect.time;
    drawGroupWord(ctx, t);
    drawTitleWord(ctx, t);
    for (int n = 0; n < kCreditLines; ++n) drawCreditLine(ctx, effect.credits[n], n, t);
}
