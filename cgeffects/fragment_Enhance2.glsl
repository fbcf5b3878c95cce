// Enhance: the main scene's 512 x 512 image "decal" lit by the previous
// frame's circular-blur glow "decal2" (128 x 128). The glow is weighted towards
// its bright parts and screened onto the image, so the result never exceeds
// white and the scene -> glow -> scene loop stays bounded.
//   alpha  (0 at rest): extra glow strength
//   alpha2 (0 at rest): contrast, 0 = none, 1 = full smoothstep curve
//   alpha3 (1 at rest): exposure of the scene image
//   alpha4 (0 at rest): highlight burn, the glow's bright parts pushed further
#version 120

uniform sampler2D decal;
uniform sampler2D decal2;
uniform float alpha;
uniform float alpha2;
uniform float alpha3 = 1.0;   // at rest until the show sets it
uniform float alpha4;

const float baseGlow = 0.35;

float dither()
{
    return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec3 base = texture2D(decal, uv).rgb * max(alpha3, 0.0);
    base = clamp(base, 0.0, 1.0);
    base = mix(base, base * base * (3.0 - 2.0 * base), clamp(alpha2, 0.0, 1.0));

    vec3 glow = texture2D(decal2, uv).rgb;   // already smooth: five blurs deep
    float luma = dot(glow, vec3(0.299, 0.587, 0.114));
    vec3 bloom = glow * (0.6 + 0.8 * luma) * (baseGlow + max(alpha, 0.0));
    bloom += max(alpha4, 0.0) * glow * glow;
    vec3 lit = 1.0 - (1.0 - base) * (1.0 - clamp(bloom, 0.0, 1.0));

    gl_FragColor = vec4(lit + dither() / 255.0, 1.0);
}
