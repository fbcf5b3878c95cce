// Wide blur of the 128 x 128 glow texture "decal", fed back twice a frame.
// A 5 x 5 grid of bilinear taps at 0, +-1.5 and +-3.5 texels: each off-centre
// tap averages two texels, so the taps tile a gap-free 9 x 9 texel footprint
// with a Gaussian falloff (sigma about 3 texels, weights separable). The
// weights sum to exactly 1 and every read stays inside the texture, so a flat
// field stays flat however often it is fed back; a dither of half a level
// keeps the 8-bit rounding unbiased (no banding, no drift towards black).
#version 120

uniform sampler2D decal;

const float texel = 1.0 / 128.0;

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec2 lo = vec2(0.5 * texel);
    vec2 hi = vec2(1.0 - 0.5 * texel);
    // texel weights exp(-k^2 / 18), k = -4..4, summed per tap (0: k = 0; 1.5: k = 1, 2;
    // 3.5: k = 3, 4) and normalised; they sum to exactly 1
    float offsets[5];
    float weights[5];
    offsets[0] = -3.5; offsets[1] = -1.5; offsets[2] = 0.0; offsets[3] = 1.5; offsets[4] = 3.5;
    weights[0] = 0.1559; weights[1] = 0.2675; weights[2] = 0.1532; weights[3] = 0.2675; weights[4] = 0.1559;
    vec3 sum = vec3(0.0);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            vec2 p = clamp(uv + vec2(offsets[i], offsets[j]) * texel, lo, hi);
            sum += weights[i] * weights[j] * texture2D(decal, p).rgb;
        }
    gl_FragColor = vec4(sum + dither() / 255.0, 1.0);
}
