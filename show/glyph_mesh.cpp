// GLU tessellation of glyph faces (see glyph_mesh.h).
#include "show/glyph_mesh.h"

#include <cmath>

#include "render/gl.h"

namespace {

#ifndef CALLBACK
#define CALLBACK
#endif
using TessCallback = void(CALLBACK*)();

// The state shared by the callbacks of one polygon. GLU hands its address back as the data
// argument, and the pending pointers refer to vertices owned by tessellateGlyph or by the pool.
struct TessellationRun {
    TessellationPool* pool = nullptr;
    std::vector<float>* triangles = nullptr;
    const double* pending[3] = {};   // the triangle being assembled
    int pendingCount = 0;
    bool failed = false;
};

// Takes the sign of the cross product as the winding. For (0,0), (0,1), (1,0) it is -1, so the
// last two corners are swapped and the triangle turns counter-clockwise.
void emitTriangle(TessellationRun& run)
{
    const double* a = run.pending[0];
    const double* b = run.pending[1];
    const double* c = run.pending[2];
    const double twiceArea = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    if (twiceArea == 0) return;           // a sliver along a line covers nothing
    if (twiceArea < 0) std::swap(b, c);   // counter-clockwise seen from +z
    for (const double* v : {a, b, c}) {
        run.triangles->push_back(static_cast<float>(v[0]));
        run.triangles->push_back(static_cast<float>(v[1]));
    }
}

void CALLBACK onBegin(GLenum, void* data) { static_cast<TessellationRun*>(data)->pendingCount = 0; }

// With an edge-flag callback registered the tessellator hands out separate triangles only.
void CALLBACK onEdgeFlag(GLboolean, void*) {}

// Keeps only the pointer, so each vertex must stay in place until the third one arrives and
// emitTriangle copies the coordinates out.
void CALLBACK onVertex(void* vertex, void* data)
{
    auto& run = *static_cast<TessellationRun*>(data);
    run.pending[run.pendingCount++] = static_cast<const double*>(vertex);
    if (run.pendingCount == 3) {
        emitTriangle(run);
        run.pendingCount = 0;
    }
}

// GLU calls this where contours cross or points coincide, and without it such outlines end in an
// error. A vertex carries nothing but its position, so the sources and weights are not needed.
void CALLBACK onCombine(GLdouble coords[3], void* sources[4], GLfloat weights[4], void** out, void* data)
{
    auto& run = *static_cast<TessellationRun*>(data);
    (void)sources;
    (void)weights;
    // Appending to a deque does not move its elements; a growing vector would leave earlier vertex
    // pointers dangling.
    run.pool->combined.push_back({coords[0], coords[1], 0.0});
    *out = run.pool->combined.back().data();
}

void CALLBACK onError(GLenum, void* data) { static_cast<TessellationRun*>(data)->failed = true; }

}  // namespace

bool tessellateGlyph(const GlyphOutline& glyph, TessellationPool& pool, std::vector<float>& triangles)
{
    if (glyph.contourEnds.empty()) return true;
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr) return false;

    // The tessellator keeps pointers to the input vertices until the polygon ends.
    const size_t pointCount = glyph.points.size() / 2;
    // Sized once and never grown, because GLU is given addresses inside it. GLU wants three
    // doubles per vertex, and z stays 0.
    std::vector<double> coords(pointCount * 3, 0.0);
    for (size_t i = 0; i < pointCount; ++i) {
        coords[i * 3] = glyph.points[i * 2];
        coords[i * 3 + 1] = glyph.points[i * 2 + 1];
    }

    // Marks where this glyph starts, so a failure removes only its own triangles and keeps what
    // the caller already had.
    const size_t firstNew = triangles.size();
    TessellationRun run;
    run.pool = &pool;
    run.triangles = &triangles;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(onBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(onVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(onCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(onError));
    // GLU's default is the odd rule, which would cut holes where two contours overlap.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // A given normal stops GLU from working one out from the points, so the winding is judged from
    // +z for every glyph.
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    gluTessBeginPolygon(tess, &run);
    int start = 0;
    // Each entry is one past the last point of its contour: ends 4 and 8 give points 0..3 and
    // 4..7.
    for (int end : glyph.contourEnds) {
        gluTessBeginContour(tess);
        // The first pointer gives the position, the second is what onVertex receives later.
        for (int i = start; i < end; ++i) gluTessVertex(tess, &coords[static_cast<size_t>(i) * 3], &coords[static_cast<size_t>(i) * 3]);
        gluTessEndContour(tess);
        start = end;
    }
    // Triangles may be emitted as late as this call, so coords and run must outlive it.
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    if (run.failed) triangles.resize(firstNew);
    return !run.failed;
}

// Sums signed areas, so a clockwise triangle would be subtracted. The corners (0,0), (2,0), (0,1)
// add 1.
double trianglesArea(const std::vector<float>& triangles)
{
    double area = 0.0;
    for (size_t i = 0; i + 5 < triangles.size(); i += 6) {
        const double ax = triangles[i], ay = triangles[i + 1];
        const double bx = triangles[i + 2], by = triangles[i + 3];
        const double cx = triangles[i + 4], cy = triangles[i + 5];
        area += 0.5 * ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay));
    }
    return area;
}
