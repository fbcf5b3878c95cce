// FreeType reading and flattening of glyph outlines (see font_outlines.h).
#include "platform/font_outlines.h"

#include "platform/data_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDefaultAdvanceEm = 0.5;   // a missing glyph advances by half an em (times the width factor)
constexpr int kMaxCurveSteps = 64;           // flattening never cuts one curve into more chords
// Stands in for a requested deviation of 0 or less, so stepsFor never divides by zero.
constexpr double kFinestDeviationEm = 1.0 / 2048.0;

struct Point {
    double x = 0.0, y = 0.0;
};

// Collects one glyph's contours in design units while FreeType walks the outline.
struct Flattener {
    double deviation = 1.0;   // design units
    std::vector<Point> points;
    // Exclusive end indices into points. A contour starts where the one before it ends, so points
    // past the last entry belong to the contour still open.
    std::vector<int> contourEnds;
    // Start of the next segment: the walk hands over only control and end points, so the curve
    // callbacks take their first point from here.
    Point pen;

    bool hasOpenContour() const
    {
        return points.size() > static_cast<size_t>(contourEnds.empty() ? 0 : contourEnds.back());
    }
    void closeContour()
    {
        const int start = contourEnds.empty() ? 0 : contourEnds.back();
        // The walk returns to the start point: drop the repeated closing point.
        if (static_cast<int>(points.size()) - start > 1) {
            const Point& first = points[start];
            const Point& last = points.back();
            if (first.x == last.x && first.y == last.y) points.pop_back();
        }
        // Counted after the closing point is gone: a triangle walked as A, B, C, A keeps 3 points
        // and stays, while a line out and back, A, B, A, keeps 2 and is dropped.
        if (static_cast<int>(points.size()) - start < 3) {
            points.resize(start);   // a line or a point encloses nothing
            return;
        }
        contourEnds.push_back(static_cast<int>(points.size()));
    }
    void add(Point p)
    {
        const int start = contourEnds.empty() ? 0 : contourEnds.back();
        // Compares within the open contour only, so a contour may start exactly where the previous
        // one ended. On a repeat the pen already stands at p.
        if (static_cast<int>(points.size()) > start) {
            const Point& last = points.back();
            if (last.x == p.x && last.y == p.y) return;
        }
        points.push_back(p);
        pen = p;
    }
    // Chords needed so that none strays further than the deviation, for a curve
    // whose second derivative is bounded by `bend` (chord error <= bend / (8 n^2)).
    int stepsFor(double bend) const
    {
        if (bend <= 0.0) return 1;
        // With a bend of 1600 and a deviation of 100 units, sqrt(1600 / 800) is 1.41, so 2 chords,
        // each at most 1600 / 32 = 50 units off. For extreme bends the cap below wins over the
        // deviation.
        const int steps = static_cast<int>(std::ceil(std::sqrt(bend / (8.0 * deviation))));
        return std::clamp(steps, 1, kMaxCurveSteps);
    }
};

Point toPoint(const FT_Vector* v) { return Point{static_cast<double>(v->x), static_cast<double>(v->y)}; }

int moveTo(const FT_Vector* to, void* user)
{
    auto& f = *static_cast<Flattener*>(user);
    // The walk does not announce the end of a contour, so the next move closes the one before it;
    // readGlyph closes the last.
    if (f.hasOpenContour()) f.closeContour();
    f.add(toPoint(to));
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    static_cast<Flattener*>(user)->add(toPoint(to));
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto& f = *static_cast<Flattener*>(user);
    // The pen is copied because every add below moves it, while all steps must start from the same
    // p0.
    const Point p0 = f.pen, p1 = toPoint(control), p2 = toPoint(to);
    // B'' = 2 (p0 - 2 p1 + p2)
    const double bend = 2.0 * std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
    const int steps = f.stepsFor(bend);
    // Starts at 1 because p0 is already stored. At the last step s is exactly 1 and r is 0, so the
    // curve lands exactly on p2 and closeContour can compare points with ==.
    for (int i = 1; i <= steps; ++i) {
        const double s = static_cast<double>(i) / steps, r = 1.0 - s;
        f.add(Point{r * r * p0.x + 2 * r * s * p1.x + s * s * p2.x, r * r * p0.y + 2 * r * s * p1.y + s * s * p2.y});
    }
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    auto& f = *static_cast<Flattener*>(user);
    const Point p0 = f.pen, p1 = toPoint(control1), p2 = toPoint(control2), p3 = toPoint(to);
    // |B''| <= 6 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|)
    const double bend = 6.0 * std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                       std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    const int steps = f.stepsFor(bend);
    for (int i = 1; i <= steps; ++i) {
        const double s = static_cast<double>(i) / steps, r = 1.0 - s;
        // Bernstein weights of the four control points; they add up to 1 for every s.
        const double a = r * r * r, b = 3 * r * r * s, c = 3 * r * s * s, d = s * s * s;
        f.add(Point{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    return 0;
}

// Reverses every contour so that the filled area lies on the right of each edge.
void reverseContours(Flattener& f)
{
    // Each contour is turned round within its own range, so contourEnds stays valid.
    int start = 0;
    for (int end : f.contourEnds) {
        std::reverse(f.points.begin() + start, f.points.begin() + end);
        start = end;
    }
}

GlyphOutline emptyGlyph(double xScale)
{
    GlyphOutline glyph;
    glyph.advance = static_cast<float>(kDefaultAdvanceEm * xScale);
    return glyph;
}

GlyphOutline readGlyph(FT_Face face, int charCode, double xScale, double deviation)
{
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(charCode));
    // Index 0 is the font's "missing glyph" picture, which is not drawn in place of the character.
    if (index == 0) return emptyGlyph(xScale);
    // Unscaled loading gives the outline and metrics in design units, which the divisions by em
    // below rely on; no pixel size has to be set on the face.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return emptyGlyph(xScale);

    const double em = face->units_per_EM;
    GlyphOutline glyph;
    // Set before the outline is walked, so a character without contours, such as a space, still
    // counts as loaded.
    glyph.loaded = true;
    glyph.advance = static_cast<float>(face->glyph->metrics.horiAdvance * xScale / em);

    FT_Outline& outline = face->glyph->outline;
    Flattener flattener;
    flattener.deviation = deviation;
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    if (FT_Outline_Decompose(&outline, &funcs, &flattener) != 0) return glyph;   // advances, draws nothing
    if (flattener.hasOpenContour()) flattener.closeContour();
    // TrueType fills to the right of its contours, PostScript outlines to the left.
    if (FT_Outline_Get_Orientation(&outline) == FT_ORIENTATION_POSTSCRIPT) reverseContours(flattener);

    // These count points, not floats: an end of 4 covers the first 8 entries of glyph.points.
    glyph.contourEnds = flattener.contourEnds;
    glyph.points.reserve(flattener.points.size() * 2);
    for (size_t i = 0; i < flattener.points.size(); ++i) {
        // Only x takes the width factor. At a factor of 0.8, the point (1024, 1024) in a 2048-unit
        // em becomes (0.4, 0.5).
        const float x = static_cast<float>(flattener.points[i].x * xScale / em);
        const float y = static_cast<float>(flattener.points[i].y / em);
        glyph.points.push_back(x);
        glyph.points.push_back(y);
        // The first point seeds the box; starting from zero would stretch it to the origin.
        if (i == 0) {
            glyph.minX = glyph.maxX = x;
            glyph.minY = glyph.maxY = y;
        }
        glyph.minX = std::min(glyph.minX, x);
        glyph.maxX = std::max(glyph.maxX, x);
        glyph.minY = std::min(glyph.minY, y);
        glyph.maxY = std::max(glyph.maxY, y);
    }
    return glyph;
}

}  // namespace

double requestWidthFactor(const FontRequest& request, double averageWidth, int unitsPerEm)
{
    // Values that give no usable ratio leave the letters at their natural width. A negative height
    // is accepted and counts by its size.
    if (averageWidth <= 0.0 || unitsPerEm <= 0 || request.height == 0 || request.width <= 0) return 1.0;
    const double asked = static_cast<double>(request.width) / std::abs(request.height);
    // A request of 12 for 24 asks for 0.5 em; a font averaging 1280 of 2048 units has 0.625 em, so
    // the factor is 0.8.
    return asked / (averageWidth / unitsPerEm);
}

bool readFontOutlines(const char* path, int count, const FontRequest& request, FontOutlines& fontOut,
                      std::string& error)
{
    fontOut = FontOutlines{};
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "cannot start the font reader for \"" + std::string(path ? path : "") + "\"";
        return false;
    }
    // The file is read whole first (FreeType keeps pointing into it), and only
    // when it is a regular file of a font's size: a FIFO or device never waits.
    std::vector<uint8_t> bytes;
    DataFileStatus status = DataFileStatus::Missing;
    if (path) readDataFile(path, kMaxFontFileBytes, bytes, status);
    if (status != DataFileStatus::Ok) {
        error = status == DataFileStatus::Missing
                    ? "cannot open the font file \"" + std::string(path ? path : "") + "\""
                    : "the font file \"" + std::string(path) + "\" " + dataFileProblem(status, kMaxFontFileBytes);
        FT_Done_FreeType(library);
        return false;
    }
    FT_Face face = nullptr;
    const FT_Error opened = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    if (opened != 0 || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        error = "\"" + std::string(path) + "\" is not an outline font";
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double averageWidth = (os2 && os2->version != 0xFFFF) ? os2->xAvgCharWidth : 0.0;
    fontOut.unitsPerEm = face->units_per_EM;
    fontOut.xScale = requestWidthFactor(request, averageWidth, face->units_per_EM);
    const double deviationEm = request.deviation > 0.0 ? request.deviation : kFinestDeviationEm;
    const double deviation = deviationEm * face->units_per_EM;   // design units, as the outline comes

    fontOut.glyphs.reserve(std::max(count, 0));
    for (int c = 0; c < count; ++c) fontOut.glyphs.push_back(readGlyph(face, c, fontOut.xScale, deviation));

    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}
