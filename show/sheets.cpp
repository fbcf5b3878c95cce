#include "show/sheets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "render/gl.h"
#include "render/passes.h"
#include "render/programs.h"
#include "shell/demo_state.h"
#include "shell/vec_random.h"
#include "show/decorations.h"
#include "show/effect.h"
#include "show/occlusion.h"
#include "show/text.h"

namespace {

constexpr double kGreenBoost = 0.7;
constexpr double kLiftPerLevel = 0.02;
constexpr double kCounterStartRange = 10000000000000.0;   // random start value of a sheet's counter
constexpr double kCounterRateScale = 140.0;               // rate = 140 * (6u - 3) counts per second
constexpr int kFilledBandEnd = 20;                        // pass 1 fills up to (not including) this level
constexpr float kDiscRadiusScale = 0.16f;                 // the rim points 0.2 out, scaled: radius 0.032
constexpr int kDiscSegments = 40;
constexpr float kLineWidth = 6.0f;       // an outline's width in pixels
constexpr float kThinLineWidth = 3.0f;   // a thin one's


Vec3 midpoint(const Vec3& a, const Vec3& b) { return (a + b) * 0.5f; }

// Point i (0..kDiscSegments, the last where the first is) of the disc's rim around centre.
Vec3 discRimPoint(const Vec3& centre, int i)
{
    const double angle = i * kPi / 20;
    const Vec3 rim = makeVec3(static_cast<float>(0.2 * std::sin(angle)), static_cast<float>(0.2 * std::cos(angle)), 0.0f);
    return centre + rim * kDiscRadiusScale;
}

void resetToStartSquare(Vec3 corners[4])
{
    corners[0] = makeVec3(-1, -1, 0);
    corners[1] = makeVec3(1, -1, 0);
    corners[2] = makeVec3(1, 1, 0);
    corners[3] = makeVec3(-1, 1, 0);
}

SheetColour scaled(const SheetColour& colour, double k) { return {colour.r * k, colour.g * k, colour.b * k}; }

// Draws one value, and a second one when the outline turns thin (levels above 9).
SheetColour outlineColour(int level, double t, bool& thin)
{
    SheetColour colour;   // black
    thin = unitRandom() < 0.7 && level > 9;
    if (thin) {
        colour = {0, 1, 1};                                     // cyan
        if (unitRandom() < 0.5) colour = {1, 0.5, 0};          // or orange
    }
    if (level == 8) {   // pulses once every 2 seconds, amber
        const double w = std::max(fraction(t / 2) - 0.6, 0.0);
        colour = {4 * w, 2 * w, 0};
    } else if (level == 7) {   // and blue, a little later
        const double w = std::max(fraction(t / 2) - 0.7, 0.0);
        colour = {0, 2 * w, 4 * w};
    }
    return colour;
}

Vec3 quadCentre(const Vec3 corners[4]) { return (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f; }

// Folds the sheet's current quad at level R with bit b; returns the green boost.
double foldLevel(int level, int bit, const SheetInputs& inputs, Vec3 corners[4])
{
    Vec3 folded[4];
    if (level % 2 == 0) {
        halveAndTurn(bit, corners, folded, inputs.foldTurn);
    } else {
        halveAndTwist(bit, corners, folded, inputs.foldTurn, inputs.foldTwist);
    }
    std::copy(folded, folded + 4, corners);
    return level % 2 == 0 ? kGreenBoost * bit : 0.0;
}

void paintFilledLevel(int sheet, int level, double green, const SheetInputs& inputs, Vec3 corners[4],
                      SheetPainter& painter)
{
    const SheetColour base = filledLevelColour(level, sheet, green, inputs.time);
    const double u1 = unitRandom();
    const double u2 = unitRandom();
    const SheetColour colour = scaled(base, flicker(u1, u2, inputs.time));
    // The lift stays in the corner and is carried into the deeper levels.
    corners[0].z = static_cast<float>(corners[0].z + kLiftPerLevel * level * inputs.liftAmount);
    painter.filledQuad(sheet, level, corners, colour);
}

void walkOneSheet(int pass, int sheet, const SheetInputs& inputs, SheetPainter& painter)
{
    Vec3 corners[4];
    seedRandom(static_cast<uint32_t>(kSheetSeedBase + sheet));
    resetToStartSquare(corners);
    discardDraws(kSheetDiscardedDraws);
    const double rate = kCounterRateScale * (6 * unitRandom() - 3);
    const uint32_t counter = sheetCounter(unitRandom(), rate, inputs.time);

    for (int level = 0; level < kFoldLevels; ++level) {
        discardDraws(3);
        const int bit = static_cast<int>((counter >> (kFoldLevels - 1 - level)) & 1u);
        const double green = foldLevel(level, bit, inputs, corners);
        if (isFilledLevel(pass, level, inputs.layerSplit)) {
            paintFilledLevel(sheet, level, green, inputs, corners, painter);
        }
        bool thin = false;
        const SheetColour lineColour = outlineColour(level, inputs.time, thin);
        painter.outline(corners, lineColour, thin);
        if (level == kDiscLevel) painter.disc(quadCentre(corners));
    }
}

}  // namespace

void rotatePoint(Vec3& p, double a, double b, double c)
{
    // Rz(c) first, then Ry(b), then Rx(a).
    const double x1 = std::cos(c) * p.x - std::sin(c) * p.y;
    const double y1 = std::sin(c) * p.x + std::cos(c) * p.y;
    const double z1 = p.z;
    const double x2 = std::cos(b) * x1 + std::sin(b) * z1;
    const double y2 = y1;
    const double z2 = -std::sin(b) * x1 + std::cos(b) * z1;
    p.x = static_cast<float>(x2);
    p.y = static_cast<float>(std::cos(a) * y2 - std::sin(a) * z2);
    p.z = static_cast<float>(std::sin(a) * y2 + std::cos(a) * z2);
}

void halveAndTurn(int upper, const Vec3 corners[4], Vec3 result[4], double foldTurn)
{
    const Vec3 left = midpoint(corners[0], corners[3]);
    const Vec3 right = midpoint(corners[1], corners[2]);
    if (upper == 0) {
        result[0] = corners[0], result[1] = corners[1], result[2] = right, result[3] = left;
    } else {
        result[0] = left, result[1] = right, result[2] = corners[2], result[3] = corners[3];
    }
    for (int i = 0; i < 4; ++i) rotatePoint(result[i], 0, 0, kPi * foldTurn);
}

void halveAndTwist(int right, const Vec3 corners[4], Vec3 result[4], double foldTurn, double foldTwist)
{
    const Vec3 lower = midpoint(corners[0], corners[1]);
    const Vec3 upper = midpoint(corners[2], corners[3]);
    if (right == 0) {
        result[0] = corners[0], result[1] = lower, result[2] = upper, result[3] = corners[3];
    } else {
        result[0] = lower, result[1] = corners[1], result[2] = corners[2], result[3] = upper;
    }
    const double twist = 3 * kPi * foldTwist * foldTurn;
    rotatePoint(result[1], 0, twist, 0);
    rotatePoint(result[2], 0, twist, 0);
}

bool isFilledLevel(int pass, int level, double layerSplit)
{
    const double split = std::trunc(layerSplit + 5);
    if (pass == 0) return 1 < level && level < split;
    return split < level && level < kFilledBandEnd;
}

uint32_t sheetCounter(double start, double rate, double t)
{
    constexpr double kInt64Limit = 9.2e18;   // keeps a wild time from overflowing the conversion
    const double count = std::clamp(std::trunc(kCounterStartRange * start + rate * t), -kInt64Limit, kInt64Limit);
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(count)));
}

SheetColour filledLevelColour(int level, int sheet, double green, double t)
{
    if (level == 6 || level == 10) return {1, 1 + green, 0};
    if (level == 2) return {0, 0.6 + green, 0.6};
    if (level % 2 == 0) return {1, 0, green};
    // Odd levels fade from white-blue to black sheet by sheet from 7 s, and
    // flash at every even second from 58 s.
    double brightness = 1 - saturate(0.3 * (t - 7 - 0.2 * sheet));
    if (t > 58) brightness += 1 / (2000 * std::pow(fraction(t / 2), 4) + 1);
    return {brightness, 1.2 * brightness, 1.4 * brightness};
}

double flicker(double u1, double u2, double t)
{
    const double wave = 1.03 * std::sin(80 * u2 + (u1 + 1) * t);
    return std::pow(wave, 25) + 0.5;
}

void walkSheets(const SheetInputs& inputs, SheetPainter& painter)
{
    for (int pass = 0; pass < kSheetPasses; ++pass) {
        for (int sheet = 0; sheet < kSheetCount; ++sheet) walkOneSheet(pass, sheet, inputs, painter);
    }
}

// ---- GL painter (the render-to-texture pass's context is current) ----

namespace {

class GlSheetPainter final : public SheetPainter {
public:
    GlSheetPainter(RenderContext& ctx, ShowEffect& effect) : ctx_(ctx), effect_(effect)
    {
        glGetFloatv(GL_LINE_WIDTH, &startWidth_);
        lineWidth_ = startWidth_;
    }

    void filledQuad(int sheet, int level, const Vec3 corners[4], const SheetColour& colour) override
    {
        // Opaque. The decorations bracket their own matrices and turn blending
        // on where they add.
        setColour(colour);
        glDisable(GL_BLEND);
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) glVertex3f(corners[i].x, corners[i].y, corners[0].z);
        glEnd();
        drawDecorations(ctx_, effect_, sheet, level, corners);
    }

    void outline(const Vec3 corners[4], const SheetColour& colour, bool thin) override
    {
        setColour(colour);
        useLineWidth(sceneLineWidth(thin ? kThinLineWidth : kLineWidth));
        glDisable(GL_BLEND);   // opaque
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i <= 4; ++i) glVertex3f(corners[i % 4].x, corners[i % 4].y, corners[0].z);
        glEnd();
    }

    // Black with zero alpha, as a white fan blended with (zero, zero) would
    // leave it, but opaque: no blending state to change around it.
    void disc(const Vec3& centre) override
    {
        glDisable(GL_BLEND);
        glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(centre.x, centre.y, centre.z);
        for (int i = 0; i <= kDiscSegments; ++i) {
            const Vec3 point = discRimPoint(centre, i);
            glVertex3f(point.x, point.y, point.z);
        }
        glEnd();
    }

    // The layer's lines end as wide as they began.
    void finish() { useLineWidth(startWidth_); }

private:
    static void setColour(const SheetColour& colour)
    {
        glColor3f(static_cast<float>(colour.r), static_cast<float>(colour.g), static_cast<float>(colour.b));
    }

    // A width change (in pixels) is a state change for the driver: only made
    // when the width differs from the last outline's.
    void useLineWidth(float pixels)
    {
        if (pixels == lineWidth_) return;
        glLineWidth(pixels);
        lineWidth_ = pixels;
    }

    RenderContext& ctx_;
    ShowEffect& effect_;
    float startWidth_ = 0.0f;   // the width the layer began with
    float lineWidth_ = 0.0f;    // the width set last
};

// The layer in depth order. Item k of the drawing order (a fill, an
// outline, a disc, or the decorations of a fill) lies at window depth
// orderDepth(k): later items nearer. Opaque items are kept and drawn by kind
// at the end, with the depth test (less or equal) and depth writes, so each
// pixel shows the latest opaque item over it, as drawing them in order does.
// Letters (opaque, one colour) are drawn in place at their depth. The adding
// decorations are drawn after all opaque items, at their depth and writing
// none: each adds where no later opaque item covers it, onto the latest
// earlier one, and adding (limited to white) gives the same sum in any order.
// An item every window block of which a later fill covers whole would lose
// every depth test: it is left out of the draws (the software rasteriser
// would otherwise still shade and test each of its pixels; close up, most of
// the layer lies under the sheets drawn after it).
struct SheetVertex {
    float x, y, z, r, g, b, a, depth;
};

struct SheetStrips {
    std::vector<SheetVertex> vertices;
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    std::vector<Footprint> footprints;   // per strip: where it lies and its place in the order
    std::vector<GLint> shownFirsts;      // the strips that are not hidden, to be drawn
    std::vector<GLsizei> shownCounts;
    void clear()
    {
        vertices.clear();
        firsts.clear();
        counts.clear();
        footprints.clear();
        shownFirsts.clear();
        shownCounts.clear();
    }
    void begin(const Footprint& footprint)
    {
        firsts.push_back(static_cast<GLint>(vertices.size()));
        counts.push_back(0);
        footprints.push_back(footprint);
    }
    // Keeps the strips some pixel of which may show, the latest (nearest)
    // first: the depth test then turns away the parts of earlier strips that
    // later ones hide before they are written, and each pixel still shows
    // the latest strip over it (every strip has a depth of its own).
    void keepShown(const OcclusionGrid& occlusion)
    {
        for (size_t i = firsts.size(); i-- > 0;) {
            if (isHidden(occlusion, footprints[i])) continue;
            shownFirsts.push_back(firsts[i]);
            shownCounts.push_back(counts[i]);
        }
    }
    void add(const Vec3& p, const SheetColour& c, float alpha, float depth)
    {
        vertices.push_back({p.x, p.y, p.z, static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                            alpha, depth});
        ++counts.back();
    }
};

// Kept from frame to frame so that a frame allocates nothing once they have grown.
struct SheetBatches {
    SheetStrips fills, thickOutlines, thinOutlines, discs;
    std::vector<AddedDecoration> added;
    std::vector<Footprint> addedFootprints;
    OcclusionGrid occlusion;
    void clear()
    {
        fills.clear();
        thickOutlines.clear();
        thinOutlines.clear();
        discs.clear();
        added.clear();
        addedFootprints.clear();
    }
};

SheetBatches& sheetBatches()
{
    static SheetBatches batches;
    return batches;
}

// The layer has at most 16 x 2 x 30 x 4 items; a 16-bit depth buffer keeps
// depths 1/8192 apart distinct (eight of its steps).
constexpr float kOrderStep = 1.0f / 8192.0f;

float orderDepth(int k) { return 1.0f - static_cast<float>(k + 1) * kOrderStep; }

// The level's quad as it is drawn: each corner's x and y at the z of P0.
void atFirstCornersDepth(const Vec3 corners[4], Vec3 quad[4])
{
    for (int i = 0; i < 4; ++i) quad[i] = makeVec3(corners[i].x, corners[i].y, corners[0].z);
}

class DepthOrderPainter final : public SheetPainter {
public:
    DepthOrderPainter(RenderContext& ctx, ShowEffect& effect) : ctx_(ctx), effect_(effect), batches_(sheetBatches())
    {
        batches_.clear();
        glGetFloatv(GL_LINE_WIDTH, &startWidth_);
        glGetIntegerv(GL_DEPTH_FUNC, &startDepthFunc_);
        lendDepthBuffer();
        beginLayerOcclusion();
        glDisable(GL_BLEND);   // the letters drawn in place are opaque
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
    }

    void filledQuad(int sheet, int level, const Vec3 corners[4], const SheetColour& colour) override
    {
        const int order = order_++;
        const float depth = orderDepth(order);
        Vec3 quad[4];
        atFirstCornersDepth(corners, quad);
        WindowPoint window[4];
        const bool placed = toWindow(batches_.occlusion, modelview_, quad, 4, window);
        batches_.fills.begin(placed ? footprintOf(batches_.occlusion, window, 4, kEdgeMargin, order) : uncullable(order));
        if (placed) addOccluder(batches_.occlusion, window, order);
        for (int i = 0; i < 4; ++i) batches_.fills.add(quad[i], colour, 1.0f, depth);
        lastColour_ = colour;
        lastAlpha_ = 1.0f;   // a colour set with three components
        const int decorationOrder = order_++;
        const float decorationDepth = orderDepth(decorationOrder);
        const DecorationBlocks blocks = decorationBlocks(effect_.time, sheet, level);
        const bool letters = blocks.wordA || blocks.wordB || blocks.digit;
        if (letters) glDepthRange(decorationDepth, decorationDepth);
        const size_t kept = batches_.added.size();
        drawDecorations(ctx_, effect_, sheet, level, corners, &batches_.added, decorationDepth);
        for (size_t i = kept; i < batches_.added.size(); ++i)
            batches_.addedFootprints.push_back(addedFootprint(batches_.added[i], decorationOrder));
        if (letters) glDepthRange(0.0, 1.0);
    }

    void outline(const Vec3 corners[4], const SheetColour& colour, bool thin) override
    {
        const int order = order_++;
        const float depth = orderDepth(order);
        SheetStrips& strips = thin ? batches_.thinOutlines : batches_.thickOutlines;
        Vec3 quad[4];
        atFirstCornersDepth(corners, quad);
        // a wide line reaches half its width beside its ends and sides; grown by all of it
        const double margin = sceneLineWidth(thin ? kThinLineWidth : kLineWidth) + kEdgeMargin;
        strips.begin(footprintIn(quad, 4, margin, order));
        for (int i = 0; i <= 4; ++i) strips.add(quad[i % 4], colour, 1.0f, depth);
        lastColour_ = colour;
        lastAlpha_ = 1.0f;   // a colour set with three components
    }

    void disc(const Vec3& centre) override
    {
        const int order = order_++;
        const float depth = orderDepth(order);
        const SheetColour black;
        const float r = kDiscRadiusScale * 0.2f;   // the square around the disc
        const Vec3 square[4] = {makeVec3(centre.x - r, centre.y - r, centre.z), makeVec3(centre.x + r, centre.y - r, centre.z),
                                makeVec3(centre.x + r, centre.y + r, centre.z), makeVec3(centre.x - r, centre.y + r, centre.z)};
        batches_.discs.begin(footprintIn(square, 4, kEdgeMargin, order));
        batches_.discs.add(centre, black, 0.0f, depth);
        for (int i = 0; i <= kDiscSegments; ++i) batches_.discs.add(discRimPoint(centre, i), black, 0.0f, depth);
        lastColour_ = black;
        lastAlpha_ = 0.0f;
    }

    void finish()
    {
        drawOpaqueItems();
        drawAddedDecorations();
        glDepthFunc(static_cast<GLenum>(startDepthFunc_));
        glDisable(GL_DEPTH_TEST);
        glLineWidth(startWidth_);
        // the colour the last item left, as drawing item by item leaves it
        glColor4f(static_cast<float>(lastColour_.r), static_cast<float>(lastColour_.g),
                  static_cast<float>(lastColour_.b), lastAlpha_);
    }

private:
    // Items no pixel of which will show (every block of the window they
    // touch is covered by a later fill) are left out of the draws: they
    // would lose every depth test. Fills are the covering quads.
    static constexpr double kEdgeMargin = 1.0;   // pixels around a primitive's corners

    void beginLayerOcclusion()
    {
        double projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview_);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        beginOcclusion(batches_.occlusion, projection, viewport, ctx_.zNear, ctx_.zFar);
    }

    Footprint footprintIn(const Vec3* points, int count, double margin, int order, const double* modelview = nullptr) const
    {
        WindowPoint window[8];
        if (!toWindow(batches_.occlusion, modelview ? modelview : modelview_, points, count, window)) return uncullable(order);
        return footprintOf(batches_.occlusion, window, count, margin, order);
    }

    // A photograph block covers its quad (at z 0), a faint zero the box of
    // its glyph, each under its own matrix.
    Footprint addedFootprint(const AddedDecoration& decoration, int order) const
    {
        double modelview[16];
        for (int i = 0; i < 16; ++i) modelview[i] = decoration.modelview[i];
        if (decoration.photographs) {
            Vec3 quad[4];
            for (int i = 0; i < 4; ++i) quad[i] = makeVec3(decoration.corners[i].x, decoration.corners[i].y, 0.0f);
            return footprintIn(quad, 4, kEdgeMargin, order, modelview);
        }
        Vec3 box[8];
        letterBox(ctx_, '0', box);
        return footprintIn(box, 8, kEdgeMargin, order, modelview);
    }

    // The depth buffer, the size of the viewport, on the bound texture
    // framebuffer, where it stays (that framebuffer draws the main scene
    // only, and nothing else there tests depth); cleared to the far end.
    void lendDepthBuffer()
    {
        PbufferContext& pbuffer = demoState.pbuffer;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        const int32_t size = std::max(viewport[0] + viewport[2], viewport[1] + viewport[3]);
        if (pbuffer.layerDepth == 0) glGenRenderbuffers(1, &pbuffer.layerDepth);
        if (pbuffer.layerDepthSize < size) {
            glBindRenderbuffer(GL_RENDERBUFFER, pbuffer.layerDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            pbuffer.layerDepthSize = size;
        }
        GLint attached = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                              &attached);
        if (static_cast<uint32_t>(attached) != pbuffer.layerDepth)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pbuffer.layerDepth);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    // Draws strips whose vertices lie in the bound buffer object from byte `offset` on.
    static void drawStrips(const SheetStrips& strips, GLenum mode, size_t offset)
    {
        if (strips.vertices.empty()) return;
        const auto at = [offset](size_t field) { return reinterpret_cast<const void*>(offset + field); };
        glVertexPointer(3, GL_FLOAT, sizeof(SheetVertex), at(offsetof(SheetVertex, x)));
        glColorPointer(4, GL_FLOAT, sizeof(SheetVertex), at(offsetof(SheetVertex, r)));
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(1, GL_FLOAT, sizeof(SheetVertex), at(offsetof(SheetVertex, depth)));
        glClientActiveTexture(GL_TEXTURE0);
        if (strips.shownFirsts.empty()) return;
        glMultiDrawArrays(mode, strips.shownFirsts.data(), strips.shownCounts.data(),
                          static_cast<GLsizei>(strips.shownFirsts.size()));
    }

    static size_t bytesOf(const SheetStrips& strips) { return strips.vertices.size() * sizeof(SheetVertex); }

    // All kept vertices into the layer's buffer object, one kind after the
    // other, before any is drawn (writing a buffer a pending draw reads would
    // make the driver draw first). The buffer grows when a frame needs more
    // and is kept, so that neither the program nor the driver allocates
    // anything a frame once it has grown.
    void uploadVertices(SheetStrips* const kinds[], int count)
    {
        PbufferContext& pbuffer = demoState.pbuffer;
        size_t total = 0;
        for (int i = 0; i < count; ++i) total += bytesOf(*kinds[i]);
        if (pbuffer.layerVertices == 0) glGenBuffers(1, &pbuffer.layerVertices);
        glBindBuffer(GL_ARRAY_BUFFER, pbuffer.layerVertices);
        if (total > pbuffer.layerVerticesBytes) {
            pbuffer.layerVerticesBytes = std::max(total, 2 * pbuffer.layerVerticesBytes);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pbuffer.layerVerticesBytes), nullptr, GL_STREAM_DRAW);
        }
        size_t offset = 0;
        for (int i = 0; i < count; ++i) {
            if (bytesOf(*kinds[i]) > 0)
                glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytesOf(*kinds[i])),
                                kinds[i]->vertices.data());
            offset += bytesOf(*kinds[i]);
        }
    }

    // The near and far planes of the scene's view, in eye space, for the
    // program's clip vertex (its depth no longer clips).
    void setNearAndFarPlanes()
    {
        const GLdouble nearPlane[4] = {0.0, 0.0, -1.0, -ctx_.zNear};
        const GLdouble farPlane[4] = {0.0, 0.0, 1.0, ctx_.zFar};
        glPushMatrix();
        glLoadIdentity();
        glClipPlane(GL_CLIP_PLANE0, nearPlane);
        glClipPlane(GL_CLIP_PLANE1, farPlane);
        glPopMatrix();
        glEnable(GL_CLIP_PLANE0);
        glEnable(GL_CLIP_PLANE1);
    }

    void drawOpaqueItems()
    {
        glDepthRange(0.0, 1.0);
        glDisable(GL_BLEND);
        glUseProgram(effect_.sheetLayerProgram);
        setNearAndFarPlanes();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
        SheetStrips* const kinds[] = {&batches_.fills, &batches_.discs, &batches_.thickOutlines, &batches_.thinOutlines};
        for (SheetStrips* strips : kinds) strips->keepShown(batches_.occlusion);
        uploadVertices(kinds, 4);
        size_t offset = 0;
        drawStrips(batches_.fills, GL_QUADS, offset);
        offset += bytesOf(batches_.fills);
        drawStrips(batches_.discs, GL_TRIANGLE_FAN, offset);
        offset += bytesOf(batches_.discs);
        glLineWidth(sceneLineWidth(kLineWidth));
        drawStrips(batches_.thickOutlines, GL_LINE_STRIP, offset);
        offset += bytesOf(batches_.thickOutlines);
        glLineWidth(sceneLineWidth(kThinLineWidth));
        drawStrips(batches_.thinOutlines, GL_LINE_STRIP, offset);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
        glDisable(GL_CLIP_PLANE0);
        glDisable(GL_CLIP_PLANE1);
        glUseProgram(0);
    }

    void drawAddedDecorations()
    {
        if (batches_.added.empty()) return;
        glDepthMask(GL_FALSE);
        for (size_t i = 0; i < batches_.added.size(); ++i) {
            const AddedDecoration& decoration = batches_.added[i];
            if (isHidden(batches_.occlusion, batches_.addedFootprints[i])) continue;
            glDepthRange(decoration.depth, decoration.depth);
            drawAddedDecoration(ctx_, effect_, decoration);
        }
        glDepthRange(0.0, 1.0);
        glDepthMask(GL_TRUE);
    }

    RenderContext& ctx_;
    ShowEffect& effect_;
    SheetBatches& batches_;
    int order_ = 0;
    double modelview_[16] = {};   // the layer's, for every item but the adding decorations
    float startWidth_ = 0.0f;
    GLint startDepthFunc_ = GL_LESS;
    SheetColour lastColour_;
    float lastAlpha_ = 1.0f;
};

// Drawn straight into a texture, with the program built: the layer can be
// drawn in depth order.
bool canDrawInDepthOrder(const ShowEffect& effect)
{
    return effect.sheetLayerProgram != 0 && demoState.pbuffer.drawsIntoTexture();
}

const char* const kSheetLayerVertexSource = R"(#version 120
// The fixed-function place on the screen at the depth of the item's place in
// the drawing order (texture coordinate 1); the near and far planes clip
// through the clip vertex, as the depth no longer does.
void main()
{
    vec4 place = ftransform();
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = vec4(place.xy, (2.0 * gl_MultiTexCoord1.x - 1.0) * place.w, place.w);
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
}
)";

const char* const kSheetLayerFragmentSource = R"(#version 120
void main() { gl_FragColor = gl_Color; }
)";

}  // namespace

uint32_t buildSheetLayerProgram()
{
    return buildProgram("the sheet layer in depth order", kSheetLayerVertexSource, kSheetLayerFragmentSource);
}

void paintSheetItems(RenderContext& ctx, ShowEffect& effect, const std::function<void(SheetPainter&)>& paint)
{
    if (canDrawInDepthOrder(effect)) {
        DepthOrderPainter painter(ctx, effect);
        paint(painter);
        painter.finish();
        return;
    }
    GlSheetPainter painter(ctx, effect);
    paint(painter);
    painter.finish();
}

void drawSheets(RenderContext& ctx, ShowEffect& effect)
{
    SheetInputs inputs;
    inputs.time = effect.time;
    inputs.layerSplit = effect.layerSplit;
    inputs.liftAmount = effect.liftAmount;
    inputs.foldTurn = demoState.foldTurn;
    inputs.foldTwist = demoState.foldTwist;
    paintSheetItems(ctx, effect, [&inputs](SheetPainter& painter) { walkSheets(inputs, painter); });
    glEnable(GL_BLEND);   // the dust and the birds blend, with their own functions
}
