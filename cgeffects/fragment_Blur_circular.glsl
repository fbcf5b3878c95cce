// Circular blur of the 128 x 128 glow texture "decal", fed back three times a
// frame: a centre tap and two rings of eight bilinear taps (radius 1.5 and
// 3.5 texels, the outer ring turned by half a step) give a round, soft halo
// without the cross shape of a separable kernel. Weights sum to exactly 1,
// reads stay inside the texture and a half-level dither keeps the rounding
// unbiased, so the trail neither bands nor darkens over hundreds of frames.
#version 120

uniform sampler2D decal;

const float texel = 1.0 / 128.0;
const float innerRadius = 1.5;
const float outerRadius = 3.5;
const float centreWeight = 0.2;
const float innerWeight = 0.06;   // eight taps: 0.48
const float outerWeight = 0.04;   // eight taps: 0.32

vec3 tap(vec2 uv, vec2 offset)
{
    vec2 p = clamp(uv + offset * texel, vec2(0.5 * texel), vec2(1.0 - 0.5 * texel));
    return texture2D(decal, p).rgb;
}

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    const float d = 0.70710678;   // cos 45 degrees
    const float c = 0.92387953;   // cos 22.5 degrees
    const float s = 0.38268343;   // sin 22.5 degrees
    vec3 inner = tap(uv, innerRadius * vec2(1.0, 0.0)) + tap(uv, innerRadius * vec2(-1.0, 0.0))
               + tap(uv, innerRadius * vec2(0.0, 1.0)) + tap(uv, innerRadius * vec2(0.0, -1.0))
               + tap(uv, innerRadius * vec2(d, d)) + tap(uv, innerRadius * vec2(-d, d))
               + tap(uv, innerRadius * vec2(d, -d)) + tap(uv, innerRadius * vec2(-d, -d));
    vec3 outer = tap(uv, outerRadius * vec2(c, s)) + tap(uv, outerRadius * vec2(-c, s))
               + tap(uv, outerRadius * vec2(c, -s)) + tap(uv, outerRadius * vec2(-c, -s))
               + tap(uv, outerRadius * vec2(s, c)) + tap(uv, outerRadius * vec2(-s, c))
               + tap(uv, outerRadius * vec2(s, -c)) + tap(uv, outerRadius * vec2(-s, -c));
    vec3 sum = centreWeight * tap(uv, vec2(0.0)) + innerWeight * inner + outerWeight * outer;
    gl_FragColor = vec4(sum + dither() / 255.0, 1.0);
}
