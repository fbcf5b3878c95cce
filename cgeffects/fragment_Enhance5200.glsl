// Enhance for slow cards: the main scene's image "decal" under the previous
// frame's glow "decal2" with one glow tap and no tone curve. Same controls as
// the full version: alpha extra glow, alpha2 contrast (a cheap linear stretch),
// alpha3 exposure, alpha4 highlight burn; at rest (0, 0, 1, 0) the glow is
// screened on at the same strength as the full version.
//
// As in the full version the glow's response (strength * g + burn * g^2 per
// channel) never climbs steeper than maxSlope, so the image -> glow -> image
// loop shrinks every change each frame and cannot lock at white; the exposure
// is held between 0.4 and 2.5.
#version 120

uniform sampler2D decal;
uniform sampler2D decal2;
uniform float alpha;
uniform float alpha2;
uniform float alpha3 = 1.0;   // at rest until the show sets it
uniform float alpha4;

const float maxSlope = 0.9;

// The exposure control as it is from 0.6 to 1.5; below and above it bends
// smoothly towards 0.4 and 2.5, so the scene neither vanishes nor burns out.
float exposure(float control)
{
    if (control < 0.6) return 0.4 + 0.2 * exp((control - 0.6) / 0.2);
    if (control > 1.5) return 2.5 - exp(1.5 - control);
    return control;
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec3 base = clamp(texture2D(decal, uv).rgb * exposure(alpha3), 0.0, 1.0);
    base = clamp((base - 0.5) * (1.0 + 0.5 * clamp(alpha2, 0.0, 1.0)) + 0.5, 0.0, 1.0);
    vec3 glow = texture2D(decal2, uv).rgb;
    float strength = 0.35 + max(alpha, 0.0);
    float burn = max(alpha4, 0.0);
    // the response rises as strength * g + burn * g^2 up to the knee, then with slope maxSlope
    vec3 knee = vec3(clamp((maxSlope - strength) / max(2.0 * burn, 1e-6), 0.0, 2.0));
    vec3 bent = maxSlope * glow - burn * knee * knee;
    vec3 bloom = mix(bent, glow * (strength + burn * glow), vec3(lessThanEqual(glow, knee)));
    gl_FragColor = vec4(1.0 - (1.0 - base) * (1.0 - clamp(bloom, 0.0, 1.0)), 1.0);
}
