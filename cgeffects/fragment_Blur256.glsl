// Wide blur of the 128 x 128 glow texture "decal", fed back twice a frame.
// Thirteen bilinear taps (each one averages a 2 x 2 texel block) cover a
// 9 x 9 texel footprint with a smooth, nearly Gaussian falloff. The weights sum
// to exactly 1 and the reads stay inside the texture, so a flat field stays
// flat however often the blur is fed back; a dither of half a level keeps the
// 8-bit rounding unbiased (no banding, no drift towards black).
#version 120

uniform sampler2D decal;

const float texel = 1.0 / 128.0;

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
    vec3 sum = 0.16 * tap(uv, vec2(0.0, 0.0));
    sum += 0.12 * (tap(uv, vec2(1.5, 0.0)) + tap(uv, vec2(-1.5, 0.0))
                 + tap(uv, vec2(0.0, 1.5)) + tap(uv, vec2(0.0, -1.5)));
    sum += 0.06 * (tap(uv, vec2(1.5, 1.5)) + tap(uv, vec2(-1.5, 1.5))
                 + tap(uv, vec2(1.5, -1.5)) + tap(uv, vec2(-1.5, -1.5)));
    sum += 0.03 * (tap(uv, vec2(3.5, 0.0)) + tap(uv, vec2(-3.5, 0.0))
                 + tap(uv, vec2(0.0, 3.5)) + tap(uv, vec2(0.0, -3.5)));
    gl_FragColor = vec4(sum + dither() / 255.0, 1.0);
}
