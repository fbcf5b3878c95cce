// Sheet decorations (see decorations.h). Runs inside the main scene pass with
// the offscreen context current; each block brackets its own matrix.
#include "show/decorations.h"

#include <algorithm>
#include <cmath>

#include "render/gl.h"
#include "render/programs.h"
#include "render/render_context.h"
#include "shell/vec_random.h"
#include "show/effect.h"
#include "show/text.h"

namespace {


int64_t truncated(double x)
{
    constexpr double kInt64Limit = 9.2e18;   // keeps a wild time from overflowing the conversion
    return static_cast<int64_t>(std::clamp(std::trunc(x), -kInt64Limit, kInt64Limit));
}

// A word picked by a draw from a list (never empty in the show; an empty one writes nothing).
const char* pickWord(const std::vector<std::string>& words, int r)
{
    if (words.empty()) return nullptr;
    return words[static_cast<size_t>(r) % words.size()].c_str();
}

// Block 1: a word of wordsA that builds up and collapses in a saw-tooth of period 5 / (u + 1) s.
void drawWordA(RenderContext& ctx, const ShowEffect& effect, const Vec3& m, double t)
{
    glPushMatrix();
    glColor3f(1.0f, 0.4f, 0.4f);
    glTranslatef(m.x, m.y, m.z + 0.2f);
    glScalef(0.07f, 0.07f, 0.07f);
    const char* word = pickWord(effect.wordsA, nextRandom());
    const double u = unitRandom();
    const double reveal = 5 * saturate(0.15 * (t - 15)) * fraction(0.2 * (u + 1) * t);
    if (word != nullptr) drawRevealText(ctx, reveal, "%s", word);   // the word is text, never a format
    glPopMatrix();
}

// Block 2: a word of wordsB, cyan or yellow, standing across the quad, from 164 s.
void drawWordB(RenderContext& ctx, const ShowEffect& effect, const Vec3& m, double t)
{
    glPushMatrix();
    glColor3f(0.0f, 1.0f, 1.0f);
    if (unitRandom() < 0.5) glColor3f(1.0f, 1.0f, 0.0f);
    glTranslatef(m.x, m.y, m.z + 0.2f);
    glScalef(0.14f, 0.14f, 0.06f);
    const char* word = pickWord(effect.wordsB, nextRandom());
    const double u = unitRandom();
    const double reveal = std::min(std::max(2 * ((t - 164) - 0.2 * (u + 1)), 0.0), 10.0);
    glRotated(90.0, 0.0, 0.0, 1.0);
    if (word != nullptr) drawRevealText(ctx, reveal, "%s", word);   // the word is text, never a format
    glPopMatrix();
}

// Block 3: a yellow "0" or "1".
void drawDigit(RenderContext& ctx, const Vec3& m)
{
    glPushMatrix();
    glColor3f(1.0f, 1.0f, 0.0f);
    glTranslatef(m.x, m.y, m.z + 0.3f);
    glScalef(0.07f, 0.07f, 0.07f);
    drawText(ctx, nextRandom() % 2 == 0 ? "0" : "1");
    glPopMatrix();
}

void setGlowingZeroState()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(0.1f, 0.1f, 0.2f);
}

// Block 4: a faint additive "0" turned by whole quarter turns. The additive
// blending stays set for whatever comes next. With `added`, kept instead.
void drawGlowingZero(RenderContext& ctx, const Vec3& m, double t, std::vector<AddedDecoration>* added, float depth)
{
    glPushMatrix();
    if (added == nullptr) setGlowingZeroState();
    glTranslatef(m.x, m.y, m.z);
    glScalef(0.3f, 0.3f, 0.3f);
    nextRandom();
    glRotated(90.0 * nextRandom(), 0.0, -0.1, 1.0);
    if (t > 10) {
        if (added != nullptr) {
            AddedDecoration zero;
            glGetFloatv(GL_MODELVIEW_MATRIX, zero.modelview);
            zero.depth = depth;
            added->push_back(zero);
        } else {
            drawText(ctx, "0");
        }
    }
    glPopMatrix();
}

// Block 5, the decision: level 5 always shows; level 3 shows early in the
// show, or when its own draw says so (the draw is taken every time).
struct PhotographChoice {
    bool show = false;
    bool early = false;
};

PhotographChoice choosePhotographs(int level, double t)
{
    PhotographChoice choice;
    if (level == 5) choice.show = true;
    if (level == 3) {
        if (4 < t && t < 16) choice.show = choice.early = true;
        if (nextRandom() % 3 == 1) choice.show = true;
    }
    return choice;
}

// The wobble starts at its full swing on every even second and dies out within it.
void applyWobble(double t)
{
    const double sign = unitRandom() < 0.5 ? -15.0 : 15.0;
    const double axisY = 0.2 * unitRandom() - 0.1;
    const double axisX = 0.2 * unitRandom() - 0.1;
    const double u = unitRandom();
    const double fade = 1 - fraction(t / 2);
    glRotated(u * fade * fade * sign, axisX, axisY, 1.0);
}

// One picture of a group: its slot, tint and whether it is drawn mirrored
// (the mirror flips once a second, sheet by sheet 0.1 s apart), with its draws
// taken in their fixed order.
struct Picture {
    int slot = 0;
    double r = 0, g = 0, b = 0;
    bool mirrored = false;
};

Picture choosePicture(const ShowEffect& effect, int image, int64_t offset, double brightness, int sheet, double t)
{
    Picture picture;
    const int64_t group = ((nextRandom() + offset) % kPhotographGroups + kPhotographGroups) % kPhotographGroups;
    picture.slot = effect.textureBase + kPhotographSlotBase + static_cast<int>(3 * group) + image;
    const double q1 = unitRandom();
    const double q2 = unitRandom();
    const double q3 = unitRandom();
    picture.r = (q3 + 0.4) * brightness;
    picture.g = (q2 + 0.4) * brightness;
    picture.b = (q1 + 0.4) * brightness;
    picture.mirrored = unitRandom() < 0.5;   // s runs from 1 at P0 to 0 at P1 unless this draw turns it
    if (truncated(t - 0.1 * sheet) % 2 != 0) picture.mirrored = !picture.mirrored;
    return picture;
}

// One picture over the quad, with its own tint, added.
void drawPhotograph(RenderContext& ctx, const Picture& picture, const Vec3 corners[4])
{
    ctx.bindTextureSlot(picture.slot);
    glColor3d(picture.r, picture.g, picture.b);
    float s0 = 0.0f, s1 = 1.0f;
    if (picture.mirrored) std::swap(s0, s1);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, 0.0f);
    glVertex3f(corners[0].x, corners[0].y, 0.0f);
    glTexCoord2f(s1, 0.0f);
    glVertex3f(corners[1].x, corners[1].y, 0.0f);
    glTexCoord2f(s1, 1.0f);
    glVertex3f(corners[2].x, corners[2].y, 0.0f);
    glTexCoord2f(s0, 1.0f);
    glVertex3f(corners[3].x, corners[3].y, 0.0f);
    glEnd();
}

const char* const kPhotographSource = R"(#version 120
uniform sampler2D picture0;
uniform sampler2D picture1;
uniform sampler2D picture2;
uniform vec3 tints[3];
uniform float mirrored[3];

vec4 level(vec4 c) { return floor(c * 255.0 + 0.5) / 255.0; }

vec2 place(vec2 st, float mirror) { return vec2(mix(st.s, 1.0 - st.s, mirror), st.t); }

void main()
{
    vec2 st = gl_TexCoord[0].st;
    gl_FragColor = level(texture2D(picture0, place(st, mirrored[0])) * vec4(clamp(tints[0], 0.0, 1.0), 1.0))
                 + level(texture2D(picture1, place(st, mirrored[1])) * vec4(clamp(tints[1], 0.0, 1.0), 1.0))
                 + level(texture2D(picture2, place(st, mirrored[2])) * vec4(clamp(tints[2], 0.0, 1.0), 1.0));
}
)";

// The three pictures added in one draw over the quad (blending adds it, as it
// would add each picture); unit 0 is active again afterwards.
void drawPhotographsInOneDraw(RenderContext& ctx, const PhotographProgram& program, const Picture pictures[3],
                              const Vec3 corners[4])
{
    GLfloat tints[9];
    GLfloat mirrored[3];
    for (int i = 2; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + i);
        ctx.bindTextureSlot(pictures[i].slot);
        tints[3 * i] = static_cast<float>(pictures[i].r);
        tints[3 * i + 1] = static_cast<float>(pictures[i].g);
        tints[3 * i + 2] = static_cast<float>(pictures[i].b);
        mirrored[i] = pictures[i].mirrored ? 1.0f : 0.0f;
    }
    glUseProgram(program.program);
    glUniform3fv(program.tints, 3, tints);
    glUniform1fv(program.mirrored, 3, mirrored);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(corners[0].x, corners[0].y, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(corners[1].x, corners[1].y, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(corners[2].x, corners[2].y, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(corners[3].x, corners[3].y, 0.0f);
    glEnd();
    glUseProgram(0);
}

// The three pictures over the quad, added, with the current matrix.
void drawPictures(RenderContext& ctx, const ShowEffect& effect, const Picture pictures[3], const Vec3 corners[4])
{
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    if (effect.photographs.program != 0) {
        drawPhotographsInOneDraw(ctx, effect.photographs, pictures, corners);
    } else {
        for (int i = 0; i < 3; ++i) drawPhotograph(ctx, pictures[i], corners);
    }
    glDisable(GL_TEXTURE_2D);
}

void drawPhotographs(RenderContext& ctx, const ShowEffect& effect, int sheet, int level, const Vec3 corners[4],
                     double t, std::vector<AddedDecoration>* added, float depth)
{
    const PhotographChoice choice = choosePhotographs(level, t);
    if (!((t > 20 || choice.early) && sheet > 15 && choice.show)) return;
    glPushMatrix();
    const double brightness = choice.early ? 1.0 : saturate(0.1 * (t - 20 - 0.3 * sheet));
    for (int i = 0; i < 3; ++i) nextRandom();
    applyWobble(t);
    const int64_t offset = photographGroupOffset(t);
    Picture pictures[3];
    for (int image = 0; image < 3; ++image) pictures[image] = choosePicture(effect, image, offset, brightness, sheet, t);
    if (added != nullptr) {
        AddedDecoration block;
        block.photographs = true;
        glGetFloatv(GL_MODELVIEW_MATRIX, block.modelview);
        block.depth = depth;
        for (int i = 0; i < 3; ++i) {
            block.slots[i] = pictures[i].slot;
            block.tints[i][0] = static_cast<float>(pictures[i].r);
            block.tints[i][1] = static_cast<float>(pictures[i].g);
            block.tints[i][2] = static_cast<float>(pictures[i].b);
            block.mirrored[i] = pictures[i].mirrored;
        }
        std::copy(corners, corners + 4, block.corners);
        added->push_back(block);
    } else {
        drawPictures(ctx, effect, pictures, corners);
    }
    glPopMatrix();
}

}  // namespace

PhotographProgram buildPhotographProgram()
{
    PhotographProgram built;
    built.program = buildProgram("the photographs", kPhotographSource);
    if (built.program == 0) return built;
    const GLuint program = built.program;
    glProgramUniform1i(program, glGetUniformLocation(program, "picture0"), 0);
    glProgramUniform1i(program, glGetUniformLocation(program, "picture1"), 1);
    glProgramUniform1i(program, glGetUniformLocation(program, "picture2"), 2);
    built.tints = glGetUniformLocation(program, "tints");
    built.mirrored = glGetUniformLocation(program, "mirrored");
    return built;
}

DecorationBlocks decorationBlocks(double t, int sheet, int level)
{
    DecorationBlocks blocks;
    blocks.wordA = 15 < t && t < 166 && sheet > 23 && level == 10;
    blocks.wordB = t >= 164 && sheet > 15 && (level == 7 || level == 8);
    blocks.digit = 12 < t && t < 178 && level == 11;
    blocks.glowingZero = t < 176 && level < 3;
    return blocks;
}

// Four steps a second early in the show, still from 15 to 140 s, then faster
// and faster (a later bound overrides an earlier one).
int64_t photographGroupOffset(double t)
{
    int64_t offset = 0;
    if (t < 15) offset = truncated(4 * t);
    if (t > 140) offset = truncated(2 * t);
    if (t > 162) offset = truncated(4 * t);
    if (t > 174) offset = truncated(12 * t);
    if (t > 177) offset = truncated(17 * t);
    return offset;
}

void drawAddedDecoration(RenderContext& ctx, const ShowEffect& effect, const AddedDecoration& decoration)
{
    glPushMatrix();
    glLoadMatrixf(decoration.modelview);
    if (decoration.photographs) {
        Picture pictures[3];
        for (int i = 0; i < 3; ++i) {
            pictures[i].slot = decoration.slots[i];
            pictures[i].r = decoration.tints[i][0];
            pictures[i].g = decoration.tints[i][1];
            pictures[i].b = decoration.tints[i][2];
            pictures[i].mirrored = decoration.mirrored[i];
        }
        drawPictures(ctx, effect, pictures, decoration.corners);
    } else {
        setGlowingZeroState();
        drawText(ctx, "0");
    }
    glPopMatrix();
}

void drawDecorations(RenderContext& ctx, ShowEffect& effect, int sheet, int level, const Vec3 corners[4],
                     std::vector<AddedDecoration>* added, float depth)
{
    const double t = effect.time;
    const Vec3 m = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const DecorationBlocks blocks = decorationBlocks(t, sheet, level);
    if (blocks.wordA) drawWordA(ctx, effect, m, t);
    if (blocks.wordB) drawWordB(ctx, effect, m, t);
    if (blocks.digit) drawDigit(ctx, m);
    if (blocks.glowingZero) drawGlowingZero(ctx, m, t, added, depth);
    drawPhotographs(ctx, effect, sheet, level, corners, t, added, depth);
}
