// Enhance for slow cards: the main scene's image "decal" under the previous
// frame's glow "decal2" with one glow tap and no tone curve. Same controls as
// the full version: alpha extra glow, alpha2 contrast (a cheap linear stretch),
// alpha3 exposure, alpha4 highlight burn; at rest (0, 0, 1, 0) the glow is
// screened on at the same strength as the full version.
#version 120

uniform sampler2D decal;
uniform sampler2D decal2;
uniform float alpha;
uniform float alpha2;
uniform float alpha3 = 1.0;   // at rest until the show sets it
uniform float alpha4;

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec3 base = clamp(texture2D(decal, uv).rgb * max(alpha3, 0.0), 0.0, 1.0);
    base = clamp((base - 0.5) * (1.0 + 0.5 * clamp(alpha2, 0.0, 1.0)) + 0.5, 0.0, 1.0);
    vec3 glow = texture2D(decal2, uv).rgb;
    vec3 bloom = clamp(glow * (0.35 + max(alpha, 0.0) + max(alpha4, 0.0) * glow), 0.0, 1.0);
    gl_FragColor = vec4(1.0 - (1.0 - base) * (1.0 - bloom), 1.0);
}
