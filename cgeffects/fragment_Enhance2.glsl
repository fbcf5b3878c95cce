// Enhance: the main scene's 512 x 512 image "decal" lit by the previous
// frame's circular-blur glow "decal2" (128 x 128). The glow is weighted towards
// its bright parts and screened onto the image, so the result never exceeds
// white.
//   alpha  (0 at rest): extra glow strength
//   alpha2 (0 at rest): contrast, 0 = none, 1 = full smoothstep curve
//   alpha3 (1 at rest): exposure of the scene image
//   alpha4 (0 at rest): highlight burn, the glow's bright parts pushed further
//
// The glow comes back here every frame (image -> blurs -> glow -> image), so
// the glow's response may never climb steeper than maxSlope: the loop then
// shrinks every change by that factor each frame whatever the controls are, a
// bright moment fades and the picture cannot lock at white. The response of a
// grey glow g is g * (0.6 + 0.8 g) * strength + burn * g^2 up to the knee
// where its slope reaches maxSlope, and a straight line of that slope beyond;
// a coloured glow gets the gain of a grey glow of its luma. At rest the knee
// lies beyond white, so the response is the plain curve. A very strong glow
// control only moves the knee down to black (the straight line), and the
// exposure is held between 0.4 and 2.5, so the scene image neither vanishes
// nor burns out to a flat field.
#version 120

uniform sampler2D decal;
uniform sampler2D decal2;
uniform float alpha;
uniform float alpha2;
uniform float alpha3 = 1.0;   // at rest until the show sets it
uniform float alpha4;

const float baseGlow = 0.35;
const float maxSlope = 0.9;

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

// The exposure control as it is from 0.6 to 1.5; below and above it bends
// smoothly towards 0.4 and 2.5, so the scene neither vanishes nor burns out.
float exposure(float control)
{
    if (control < 0.6) return 0.4 + 0.2 * exp((control - 0.6) / 0.2);
    if (control > 1.5) return 2.5 - exp(1.5 - control);
    return control;
}

// Gain of a glow whose luma is `luma`: the response luma * gain(luma) rises as
// linear * luma + square * luma^2 up to the knee, then with slope maxSlope.
float glowGain(float luma, float strength, float burn)
{
    float linear = 0.6 * strength;
    float square = 0.8 * strength + burn;
    float knee = clamp((maxSlope - linear) / (2.0 * square), 0.0, 2.0);
    if (luma <= knee) return linear + square * luma;
    return maxSlope - square * knee * knee / luma;
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec3 base = clamp(texture2D(decal, uv).rgb * exposure(alpha3), 0.0, 1.0);
    base = mix(base, base * base * (3.0 - 2.0 * base), clamp(alpha2, 0.0, 1.0));

    vec3 glow = texture2D(decal2, uv).rgb;   // already smooth: five blurs deep
    float luma = dot(glow, vec3(0.299, 0.587, 0.114));
    vec3 bloom = glow * glowGain(luma, baseGlow + max(alpha, 0.0), max(alpha4, 0.0));
    vec3 lit = 1.0 - (1.0 - base) * (1.0 - clamp(bloom, 0.0, 1.0));

    gl_FragColor = vec4(lit + dither() / 255.0, 1.0);
}
